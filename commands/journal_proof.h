// What tvkplaty check proves of the journal beyond its chain: every entry
// against the entries of its record before it, against the money rules and
// against the statement archive.
//
//   - a record change's balances before (and pieces sold before) are the
//     ones the record's previous entry left, when the record's bytes are the
//     ones it left (digest-before equal to its digest-after);
//   - a sale's credits and pieces sold, a payout's paid, postage, forfeited
//     and total as the money rules (numbers/money.h) make them;
//   - an undo's records given back exactly what the import it undoes found:
//     the digest, every author's balance and the pieces sold;
//   - a payout's statement named by no other payout, and every line of it
//     archived that the entry's figures make (journal/statement_layout.h):
//     the product, price and pieces sold, each author's line with the share
//     and what was paid, the total.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "commands/edit_events.h"
#include "commands/journal_events.h"
#include "commands/record_walk.h"

class JournalProof {
 public:
  // Every event of the journal, in order.
  void Event(const JournalEvent& event);
  // The name of the payout's statement whose bytes text is, or "" when none
  // has them (a second copy of a statement is one payout archived twice).
  std::string CopyOf(const std::string& text) const;
  // The line of the payout that names a statement, 0 when none does.
  int64_t PayoutLine(const std::string& statement) const;
  // What was found, with the journal's lines.
  const std::vector<RecordFinding>& Findings() const { return findings_; }

 private:
  struct State {
    std::string digest;  // what the last change left
    std::vector<JournalEventAuthor> authors;  // its "after" column
    std::string sold;    // pieces sold after it, when an entry says so
    int64_t line = 0;
    bool authorsKnown = true;  // false after an edit of the authors it touched, whose others were not known
  };
  void Error(int64_t line, std::string message);
  void Carried(const JournalEvent& event, const State& before);
  void Sale(const JournalEvent& event);
  void Payout(const JournalEvent& event);
  void Undo(const JournalEvent& event);
  void Statement(const JournalEvent& event, const std::string& text);

  std::map<std::string, State> records_;  // by the record's name folded
  WholeEdits edits_;  // edits read with every author
  // What each import found of each of its records (authors: their balance
  // before), by the import's id and the record's name folded.
  std::map<std::pair<std::string, std::string>, State> imported_;
  std::map<std::string, int64_t> statements_;  // archive name -> the line of the payout naming it
  std::unordered_multimap<size_t, std::string> byText_;  // a hash of a statement's bytes -> its name
  std::vector<RecordFinding> findings_;
};

// The total a statement says it paid, in whole crowns as it writes them
// ("Celkem vyplaceno [bez postovneho]  131,- Kc"), or "" when it has none.
std::string StatementTotal(const std::string& text);
// The bytes of a file, whole; false (error the errno) when it cannot be read.
bool ReadWhole(const std::string& path, std::string& bytes, int& error);
