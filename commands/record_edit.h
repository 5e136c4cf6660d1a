// One change of a record's values, decided from one walk of the record: the
// pure part of the edit commands (commands/edits.cpp).
//
// EditPlanner is given the header and every author as the record walk reads
// them and plans the edit at the end (EditPlan); the edit command writes the
// new content in the same walk, author by author (EditPlan::Author), from
// what the planner knows so far (SoFar, FirstNamed, FirstTo), so that a
// record of any size is changed in constant memory. Texts are in the code
// page, as the record holds them.
//
// The journal entry of an edit (kind "edit", journal/journal.h) holds, besides
// digest-before and digest-after:
//   edit            the command: rename, rename-author, set-price,
//                   add-author, remove-author, set-share
//   rename          project-before, project-after
//   set-price       price-before, price-after (whole numbers)
//   rename-author   name-before, name-after
//   add-author      name, share
//   remove-author   name, and when the balance went to another author: to
//                   (that author's name) and moved (the balance moved, in
//                   the exponent form the record held it in)
//   set-share       name, share-before, share-after
//   authors-before, authors-after
//                   the number of the record's authors before and after
//   positions       the place in the record of the author of each author
//                   line, in the order of the lines, counted from 1 and
//                   separated by blanks: before the edit, and for an added
//                   author its place after it (authors-before + 1); absent
//                   when there is no author line
// and an author line for each author the edit touches, in the record's
// order: the author named (rename-author, set-share, remove-author), the
// one who receives the balance (remove-author --to) and the author added.
// A line holds the name (after the change), the share (after, or as it was
// for a removed author), the balance before and after in the exponent form
// of the record. An added author has an empty "before", a removed one an
// empty "after"; every other "after" is the very text written to the
// record. Every other author is as the record's entry before left it: the
// digests pin the record's bytes, and the counts the number of authors.
//
// Entries written before the counts hold an author line for every author
// of the record before and after the change, in the record's order, and no
// authors-before, authors-after or positions; they are read as they are.
// The readers see every entry with all its authors (commands/edit_events.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/author_match.h"
#include "commands/journal_events.h"
#include "commands/record_walk.h"
#include "journal/journal.h"
#include "numbers/real6.h"

enum class EditKind { Rename, RenameAuthor, SetPrice, AddAuthor, RemoveAuthor, SetShare };

// The command's own name for an edit: "rename", "set-price", ...
const char* EditCommandName(EditKind kind);

struct Edit {
  EditKind kind = EditKind::Rename;
  std::string name;     // the author named: OLD of rename-author, NAME of the others
  std::string newName;  // the new product name (rename) or author name (rename-author)
  uint16_t price = 0;   // set-price
  Real6 share;          // add-author, set-share
  std::optional<std::string> to;  // remove-author --to OTHER
};

// An author as the edited record holds it.
struct EditedAuthor {
  std::string name;
  Real6 share, balance;
};

struct EditPlan {
  std::string refusal;         // why the edit is refused; empty when it is not
  bool nearestWanted = false;  // refused for a name that matched none, its nearest left out (Nearest::Later)
  bool unchanged = false;      // the record already holds what the edit asks
  // The header before and after.
  std::string productBefore, productAfter;
  int32_t priceBefore = 0, priceAfter = 0;
  Real6 sold;
  size_t authorsBefore = 0;
  static constexpr size_t None = static_cast<size_t>(-1);
  size_t target = None;        // the index of the author named (before the change)
  size_t receiver = None;      // remove-author --to: the index of the author who receives
  EditedAuthor targetBefore;   // the author named, before
  EditedAuthor receiverBefore;
  Real6 receiverAfter;         // the receiver's new balance
  long double shareSumBefore = 0, shareSumAfter = 0;
  Edit edit;

  bool Refused() const { return !refusal.empty(); }
  size_t AuthorsAfter() const;
  // The authors written in place of author i of the old record (none for a
  // removed one); after the last, AddedAuthor gives the author appended.
  std::optional<EditedAuthor> Author(size_t i, const RecordAuthor& before) const;
  std::optional<EditedAuthor> AddedAuthor() const;
  // The journal's author line for author i of the old record, and for the
  // added author.
  JournalAuthor JournalLine(size_t i, const RecordAuthor& before) const;
  JournalAuthor AddedJournalLine() const;
  // The entry's fields of the edit's figures, in order.
  std::vector<JournalField> JournalFields() const;
  // The author lines of the entry, each with its author's place in the
  // record (from 0; see above), in the record's order.
  std::vector<std::pair<size_t, JournalAuthor>> TouchedLines() const;
  // The fields after the figures: authors-before, authors-after, positions.
  std::vector<JournalField> ShapeFields() const;
  // What changes, one line each, in UTF-8 for a person:
  //   share of "Autor Dva" (author 2): 33.333 % -> 40 %
  std::vector<std::string> ChangeLines() const;
  // An edit of the shares (add-author, remove-author, set-share) leaves them
  // not summing to 100 %. (That they did not before is check's to say.)
  bool SharesOff() const;
};

// Gathers what the plan needs from the walk of the record. The author an edit
// names (and the one who receives a balance) is found as people type names
// (commands/author_match.h); the plan then holds the name as the record has it.
class EditPlanner {
 public:
  // How a name that matches no author is refused: with the record's names
  // nearest to it, or (Later) without them and with plan.nearestWanted set,
  // for a walk that finds them. Measuring every name's distance costs as
  // much as the rest of the matching, and only a refusal needs it.
  enum class Nearest { Listed, Later };
  explicit EditPlanner(Edit edit, Nearest nearest = Nearest::Listed);
  void Header(const RecordHeader& header);
  void Author(const RecordAuthor& author) { Author(author.name, author.share, author.balance); }
  void Author(std::string_view name, const Real6& share, const Real6& balance);
  // After a walk that read the record cleanly.
  EditPlan Plan();

  // While the walk goes: the header as it will be written (the product and
  // price after the edit, once the header is read), and the first author
  // the name (and the name after --to) matched so far, None when none did.
  // The plan at the end may name a later one (an exact match wins).
  const EditPlan& SoFar() const { return plan_; }
  size_t FirstNamed() const { return First(named_); }
  size_t FirstTo() const { return First(to_); }

 private:
  // The authors a typed name may mean, by the matcher's slot: where each was
  // first and what it held.
  struct Named {
    AuthorMatcher matcher;
    std::vector<std::pair<size_t, EditedAuthor>> slots;
    bool nearestLater;
    Named(const std::string& typed, Nearest nearest)
        : matcher(nearest == Nearest::Later ? AuthorMatcher(typed, 0) : AuthorMatcher(typed)),
          nearestLater(nearest == Nearest::Later) {}
    void Offer(size_t i, std::string_view name, const Real6& share, const Real6& balance);
    // The one author meant, or the refusal in plan.refusal.
    bool Resolve(EditPlan& plan, std::string& name, size_t& index, EditedAuthor& before, const char* what) const;
  };
  static size_t First(const std::optional<Named>& named) {
    return named && !named->slots.empty() ? named->slots.front().first : EditPlan::None;
  }
  EditPlan plan_;
  size_t index_ = 0;
  int nameMatches_ = 0, newNameMatches_ = 0;
  std::optional<Named> named_, to_;
};

// --- edits in the journal, for history and the books ----------------------------

// An edit event in words, in UTF-8:
//   set-price 150 -> 180 Kc
//   rename "Atlas" -> "Atlas 2"
//   rename-author "Eva" -> "Eva Mala"
//   add-author "Nova", share 12.5 %
//   remove-author "Autor Dva", balance 86.50 Kc to "Autor Jedna"
//   set-share "Autor Dva", 33.333 % -> 40 %
// Names are quoted as the screens show them, or given as name gives them
// (the books' LedgerName).
std::string EditInWords(const JournalEvent& e, std::string (*name)(std::string_view) = nullptr);
// The name an author of an edit event had before it (its author lines hold
// the names after).
std::string NameBeforeEdit(const JournalEvent& e, const std::string& nameAfter);
