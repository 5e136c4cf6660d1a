// One author's money across every record for a period, from the journal's
// exact values: the accounts behind tvkplaty author-statement and authors.
//
// The journal's events, oldest first, and then (for a period that runs to
// today) the records as they are now, are handed to AuthorBooks; it keeps, for
// every author and record, the balance at the period's start, every sale,
// payout and edit of the period, and the balance at its end. An author is one
// author in every record where the stored name is the same.
//
// Amounts are kept exact (a balance as the record stores it, a credit as the
// difference of two stored balances, whole crowns paid); they are rounded to
// the haler only when shown. The balances are those the books of export
// --ledger and owed hold: each record's balance of the author rounded to the
// haler, and their sum across records. Balances the journal did not see come
// about (a record made before the journal, or by hand) are the opening
// balance, marked as carried from before the journal; a change made outside
// the program between two events is a line of its own, as the books'
// adjustment is.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands/edit_events.h"
#include "commands/haler.h"
#include "commands/journal_events.h"
#include "numbers/real6.h"

struct StatementLine {
  enum class Kind : uint8_t {
    Created,   // the record made with the author (F2)
    Sale,
    Payout,
    Edit,      // tvkplaty rename-author, set-share, remove-author, set-price...
    ByHand,    // the balance changed outside the program
    MadeAnew,  // the record made anew under its name: the old balance gone
    Gone,      // the record is no longer in DISKY/
  };
  // Its one amount, exact: a sale's credit, what a payout forfeited (what the
  // balance lost besides the paid and the postage), for the others the
  // balance's change. Kept once, for a statement holds many lines.
  long double amount = 0;
  std::string date;        // local, as the journal has it (today, from the records)
  std::string pieces;      // sale: as entered
  std::string words;       // payout: the statement's archive name; edit: what it changed, in words (UTF-8)
  int64_t netPrice = 0;    // sale: the price less the piece cost
  int64_t paid = 0, postage = 0;  // payout: whole crowns
  Real6 share;             // sale: the author's share; created, edit: the share after
  Kind kind = Kind::Sale;

  long double Credit() const { return kind == Kind::Sale ? amount : 0; }
  long double Forfeited() const { return kind == Kind::Payout ? amount : 0; }
  long double Moved() const { return kind == Kind::Sale || kind == Kind::Payout ? 0 : amount; }
};

// One author's account in one record.
struct RecordAccount {
  std::string record;   // the file name in DISKY/
  std::string product;  // the product's name as last known (code page 437)
  Haler opening, closing;                // rounded to the haler, as the books hold them
  long double openingExact = 0, closingExact = 0;
  bool carried = false;        // the opening was found by the journal within the period
  std::string carriedDate;     // then: when
  bool current = false;        // the author is in the record at the period's end
  Real6 share;                 // the share at the period's end (or when last in it)
  std::vector<StatementLine> lines;
};

struct StatementTotals {
  Haler opening, closing;  // sums of the records' rounded balances
  long double credited = 0, forfeited = 0, moved = 0;  // exact sums
  int64_t paid = 0, postage = 0;
};

struct AuthorStatement {
  std::string author;  // the stored name (code page 437)
  std::vector<RecordAccount> records;  // by record name
  StatementTotals Totals() const;
};

// A record's author as the records hold it now.
struct CurrentAuthor {
  std::string name;
  Real6 share, balance;
};

class AuthorBooks {
 public:
  // The period: from and to are YYYY-MM-DD ("" for open). wanted: the stored
  // names of the authors kept (null: every author).
  AuthorBooks(std::string from, std::string to, const std::set<std::string>* wanted);

  // One event of the journal, oldest first.
  void Event(const JournalEvent& e);
  // A record as it is now in DISKY/, after the last event, for a period that
  // runs to today.
  void Current(const std::string& record, const std::string& product, const std::vector<CurrentAuthor>& authors,
               const std::string& today);
  // A record in DISKY/ that cannot be read now: kept as the journal last saw it.
  void Unreadable(const std::string& record);
  // The statements; with today, records the journal knows that are no longer
  // in DISKY/ close at 0 (the period runs to today).
  std::map<std::string, AuthorStatement> Finish(const std::optional<std::string>& today);

 private:
  // An author's balance in a record (the sum of the author's places in it).
  struct Sum {
    std::string name;
    long double exact = 0;
    Haler rounded;
    Real6 share;
  };
  // A record's sums by name, in a vector made without a node for each: Add
  // appends, Settle sorts them by name and joins an author's places.
  using Sums = std::vector<Sum>;
  static void Settle(Sums& sums);
  static const Sum* Find(const Sums& sums, const std::string& name);
  // The sums known, with the authors an edit touched moved from before to after.
  static Sums Moved(const Sums& known, const Sums& before, const Sums& after);
  // Where an author's account of a record is.
  struct AccountPlace {
    AuthorStatement* statement = nullptr;
    size_t index = 0;  // in statement->records
  };
  struct RecordState {
    bool known = false;   // the journal (or the records now) has shown its balances
    bool opened = false;  // the period's accounts of it are made
    bool current = false; // seen in DISKY/ now
    Sums sums;            // the wanted authors' balances as last seen
    std::string product;
    std::map<std::string, AccountPlace> accounts;  // by author
  };

  bool Wanted(const std::string& name) const { return wanted_ == nullptr || wanted_->contains(name); }
  void Add(Sums& sums, const std::string& name, const Real6& share, const Real6& balance) const;
  RecordAccount& Account(const std::string& record, RecordState& state, const std::string& author);
  void Open(const std::string& record, RecordState& state);
  // Lines for what changed between the books' balances and those found.
  void Reconcile(const std::string& record, RecordState& state, const Sums& found, const std::string& date,
                 StatementLine::Kind kind);
  void Lines(const JournalEvent& e, RecordState& state, const Sums& before, const Sums& after);

  std::string from_, to_;
  const std::set<std::string>* wanted_;
  std::map<std::string, RecordState> records_;
  std::map<std::string, AuthorStatement> authors_;
  Sums before_, after_;  // an event's, their room kept from event to event
  WholeEdits edits_;     // edits read with every author
};
