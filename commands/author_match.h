// Authors found by the names people type: the one rule by which every command
// that takes an author's name (author-statement, history --author, owed
// --author and the edits) finds the author it means.
//
// A typed name (already in the code page, as typed text becomes) finds a
// stored name that is equal to it, or equal to it without regard to the case
// of letters and to the marks on them:
//
//   typed "jan novak"            finds "Jan Novák"
//   typed "Zdenka Rihova-Mala"   finds "Zdenka Ríhová-Malá"
//
// An exact match wins over the others; two different stored names that both
// match leave the choice to the person (both are listed); no match lists the
// stored names nearest to the typed one (fewest letters to change, marks and
// case left aside, the words in either order). The matcher is fed the stored names one at a time and
// keeps only the few it may name, so a record of any size is matched in
// constant memory. Pure: no file, no clock.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The form two names are compared in: every letter without its marks, the
// letters A-Z in lower case.
std::string AuthorKey(std::string_view cp437);

struct AuthorMatch {
  enum class Kind { Found, Ambiguous, None };
  Kind kind = Kind::None;
  std::string name;          // Found: the stored name
  size_t first = 0;          // Found: where it was first offered (0 for the first name)
  size_t count = 0;          // Found: how often it was offered
  bool exact = false;        // Found: equal to the typed name as it is
  std::vector<std::string> names;  // Ambiguous: the names that match; None: the nearest, nearest first
  size_t more = 0;           // Ambiguous: matching names beyond those listed
};

class AuthorMatcher {
 public:
  // typed: the name in the code page. nearest: how many names a failed match
  // lists at most.
  explicit AuthorMatcher(std::string_view typed, size_t nearest = 5);

  // The next stored name. Gives the slot of a name that matches (the same for
  // every offer of the same name, counted from 0 in the order they first
  // came), or -1.
  int Offer(std::string_view name);

  AuthorMatch Result() const;
  // The stored name of a slot Offer gave.
  const std::string& SlotName(int slot) const { return matches_[static_cast<size_t>(slot)].name; }

 private:
  struct Candidate {
    std::string name;
    size_t first = 0, count = 0;
  };
  struct Near {
    size_t distance = 0, order = 0;
    std::string name;
  };
  // The letters to change to make one key of the other, or bound when
  // there are at least as many.
  size_t Distance(std::string_view a, std::string_view b, size_t bound);
  size_t LettersApart(std::string_view name);  // of a name, as its key

  std::string typed_, key_, sortedKey_;
  size_t nearest_;
  size_t offered_ = 0;
  std::vector<Candidate> matches_;  // distinct names that match, at most MaxListed
  size_t moreMatches_ = 0;
  std::vector<Near> near_;          // distinct names that do not, the nearest kept
  std::string scratchKey_, scratchSorted_;
  std::vector<std::string_view> scratchWords_;
  std::vector<size_t> row_;
  std::array<uint8_t, 256> counts_{}, used_{};  // of each letter of key_, blanks aside; LettersApart's
  size_t keyLetters_ = 0;
  static constexpr size_t MaxListed = 8;
};

// Why a name found no author, for a message, in UTF-8. where names the
// authors looked through ("the record", "DISKY/"), what follows the name in
// the message of a name not found (" to receive the balance", or empty):
//   the record has no author "Eva" (the nearest: "Eva Mala", "Autor Dva")
//   the name "jan novak" matches 2 authors of the record: "Jan Novák",
//   "Jan Novak"; give the name as it is written
std::string AuthorMatchRefusal(const AuthorMatch& match, std::string_view typed, std::string_view where,
                               std::string_view what = {});
