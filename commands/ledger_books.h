// The royalty accounts as a plain-text accounting journal that hledger and
// ledger both read: the money events of the program's journal turned into
// balanced transactions in CZK, and the records as they are now closing the
// books, so that every account sums exactly to what the records hold.
//
// Accounts:
//   liabilities:royalties:AUTHOR:RECORD   what is owed to one author for one
//                                         record (a credit, so negative);
//                                         it sums exactly to the author's
//                                         balances in that record, each
//                                         rounded to the haler
//   expenses:royalties:RECORD             the royalties that sales credited
//   assets:cash                           what payouts paid
//   income:postage                        the postage kept from payouts
//   income:forfeited                      the part below a whole crown that a
//                                         payout does not pay
//   expenses:rounding                     the haler that rounding each
//                                         balance on its own leaves over
//   equity:opening balances               balances the journal did not see
//                                         come about
//   equity:adjustments                    changes made outside the program
//
// Every author posting is the rounded new balance less the rounded old one and
// carries a balance assertion of the rounded new balance, so the tools
// themselves prove the sums. Names are mapped so that the books always parse
// and two names never share an account (LedgerName).
//
//   2026-12-23 Sale DISKY/ATLAS: 2 pieces at 150 Kc
//       ; at 13:05:09
//       liabilities:royalties:Autor Jedna:ATLAS      -65.00 CZK = -65.00 CZK
//       liabilities:royalties:Autor Dva:ATLAS        -86.67 CZK = -86.67 CZK
//       expenses:royalties:ATLAS                     151.67 CZK
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "commands/haler.h"
#include "numbers/real6.h"

// A name from a record (code page 437 bytes) as one part of an account name,
// in UTF-8. The glyphs are those the screens show, except where the journal
// syntax would read something else; those take characters that code page 437
// lacks, so that no two names ever map to one:
//   ":" -> "：" (U+FF1A)       ";" -> "；" (U+FF1B)
//   a blank at the start or the end, or after another blank -> "␣" (U+2423)
//   the no-break space FFh -> "⍽" (U+237D)      byte 00h -> "␀" (U+2400)
//   the empty name -> "⟨no name⟩"
std::string LedgerName(std::string_view cp437);

// The same as one part of a beancount account name, which takes letters,
// digits, "-" and any character beyond ASCII, and begins with a capital or a
// digit: a blank is "-", a blank at the start "␣", "-" itself "‐" (U+2010),
// any other ASCII sign, and a small letter at the start, its full-width form
// ("." -> "．", "a" -> "ａ"); the rest as LedgerName. No two names map to one.
std::string BeancountName(std::string_view cp437);

// The books' syntax.
enum class BooksStyle { Ledger, Beancount };

// One author block as the books need it: the name as the record writes it and
// the exact stored balance.
struct LedgerBlock {
  std::string name;
  Real6 balance;
};

// One event of the program's journal, as the books need it.
struct LedgerEvent {
  enum class Kind {
    Seen,    // the record as the journal saw it, no money moved (created, settled)
    Sale,
    Payout,
    Edit,    // a record edited (tvkplaty rename-author, remove-author, ...)
  };
  Kind kind = Kind::Seen;
  std::string date;    // YYYY-MM-DD, local
  std::string time;    // HH:MM:SS, local
  std::string record;  // the file name in DISKY/
  std::vector<LedgerBlock> before;  // empty for a record just created
  std::vector<LedgerBlock> after;
  std::string pieces;  // sale, as the journal writes them
  std::string price;   // sale
  std::string undoes;  // sale: of an undo, the import it takes back (pieces and credits negated)
  std::string statement;  // payout: the archived statement's name
  Haler paid;             // payout: the sum paid out
  Haler postage;          // payout: the sum of the postage kept
  std::string edit;       // edit: what it changed, in words; a balance it
                          // moved is a transfer between the authors' accounts
  bool partial = false;   // edit: before and after hold only the authors it
                          // touched (the record's others were not known to
                          // the journal): the others stay as the books hold them
  std::string id;         // the journal entry's id: the transaction's code
};

// Writes the books. Text goes to the sink in pieces, each ending at a line end.
class LedgerBooks {
 public:
  using Sink = std::function<void(std::string_view text)>;
  // exportDate (YYYY-MM-DD) dates what only the records now show.
  LedgerBooks(Sink sink, std::string exportDate, BooksStyle style = BooksStyle::Ledger);

  // Books that continue earlier ones (export --since): the events up to the
  // one named are taken in without a word (Quiet(true) ... Quiet(false)), and
  // a record the earlier books hold is taken as they left it, as the records
  // were then: its first event after them books no adjustment before it,
  // and a record without events after them none at the end. The head of the
  // file (Begin) is then a comment alone.
  void Continuing() { continuing_ = true; }
  void Quiet(bool quiet) { quiet_ = quiet; }

  // The file's head: what it is and the commodity.
  void Begin(std::string_view comment);
  // One event of the journal, oldest first. A record whose balances before the
  // event differ from what the books hold gets an opening balance (a record
  // not seen before) or an adjustment first.
  void Event(const LedgerEvent& event);
  // A record as it is now in DISKY/; after the last event, in any order.
  void Current(std::string_view record, const std::vector<LedgerBlock>& blocks);
  // A record in DISKY/ that cannot be read now: the books keep it as the
  // journal last saw it.
  void Unreadable(std::string_view record);
  // Records the books hold that are no longer in DISKY/ are brought to 0, and
  // every account used is declared.
  void End();

 private:
  // The rounded balance of each account of one record, in the record's order
  // (an author named twice in a record has one account for both blocks).
  struct Balances {
    std::vector<std::pair<std::string, Haler>> accounts;
    std::unordered_map<std::string, size_t> index;
    void Add(const std::string& account, const Haler& amount);
    Haler Of(const std::string& account) const;
  };
  struct Posting {
    std::string account;
    Haler amount;
    bool assert = false;
    Haler balance;  // the asserted balance
  };

  static Posting Plain(std::string account, const Haler& amount);
  Balances BalancesOf(std::string_view record, const std::vector<LedgerBlock>& blocks) const;
  // The postings that take the record's accounts from `from` to `to`; with
  // all set, also the accounts that stay as they are.
  std::vector<Posting> Changes(const Balances& from, const Balances& to, bool all) const;
  // Brings the books' record to `now`: an opening balance when the books do
  // not know it, an adjustment when they hold other balances.
  void Reconcile(std::string_view record, const Balances& now, const std::string& date,
                 std::string_view why);
  std::string DateFor(const std::string& date);
  void Transaction(const std::string& date, std::string_view description,
                   const std::vector<std::string>& comments, const std::vector<Posting>& postings);

  // The style's account names.
  std::string Own(const char* ledgerAccount) const;
  std::string Part(std::string_view cp437) const;
  void Write(std::string_view text) {
    if (!quiet_) sink_(text);
  }

  Sink sink_;
  std::string exportDate_;
  BooksStyle style_ = BooksStyle::Ledger;
  bool continuing_ = false, quiet_ = false;
  std::set<std::string> touched_;  // continuing: the records with events written
  std::string code_;               // the code of the transactions being written
  std::string lastCode_;           // the last event's
  std::map<std::string, std::string> firstUse_;  // beancount: each account's first date
  std::string firstDate_;                        // the first transaction's
  std::set<std::string> declared_;               // continuing: accounts the earlier books declared
  std::string lastDate_;  // transactions never go back in time (a clock set back)
  std::map<std::string, Balances> books_;  // by record file name
  std::set<std::string> current_;          // records seen in DISKY/ now
  std::set<std::string> accounts_;         // every account used
};

// Account names of the books' own accounts.
inline constexpr const char* RoyaltiesOwed = "liabilities:royalties";
inline constexpr const char* RoyaltiesExpense = "expenses:royalties";
inline constexpr const char* CashAccount = "assets:cash";
inline constexpr const char* PostageAccount = "income:postage";
inline constexpr const char* ForfeitedAccount = "income:forfeited";
inline constexpr const char* RoundingAccount = "expenses:rounding";
inline constexpr const char* OpeningAccount = "equity:opening balances";
inline constexpr const char* AdjustmentAccount = "equity:adjustments";
