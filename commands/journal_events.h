// The journal's events as the commands read them: each entry checked whole
// (journal/journal.h), its numbers read back into the stored values, oldest
// first, up to the last complete entry.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "numbers/real6.h"

struct JournalEventAuthor {
  std::string name;  // the record's bytes (code page 437)
  Real6 share, before, after;
  int64_t paid = 0, postage = 0;  // payout: whole crowns
  std::string forfeited;          // payout: as written (ExactDecimalForm)
  // An edit's author lines: an author added has no balance before, one
  // removed none after (each reads as 0 above).
  bool hasBefore = true, hasAfter = true;
  // An edit's author line of an entry that holds only the authors it
  // touches: the author's place in the record, from 0 (commands/record_edit.h);
  // -1 otherwise.
  int64_t position = -1;
};

struct JournalEvent {
  enum class Kind { Create, Sale, Payout, Recovery, Edit };
  Kind kind = Kind::Create;
  std::string date;    // "2026-12-23", local, as the entry holds it
  std::string time;    // "14:05:09"
  std::string record;  // the file name in DISKY/ (code page 437 bytes)
  std::string pieces;  // sale: the pieces entered, as written (IntegerForm)
  std::string price;   // sale, create, payout: as written
  std::string project;  // create, payout: the product's name (code page 437)
  std::string statement;  // payout: the archive name; recovery: of the payout settled
  std::string paidTotal;  // payout: whole crowns, as written
  std::string outcome;    // recovery: "finished", "not-made", "changed-by-hand"
  std::string settledKind;  // recovery: "create", "sale", "payout"
  std::string edit;       // edit: the command ("set-price", ...; commands/record_edit.h)
  std::vector<std::pair<std::string, std::string>> fields;  // edit: its fields after "edit", in order
  std::vector<JournalEventAuthor> authors;  // in record order
  // An edit whose entry holds only the authors it touches: the number of the
  // record's authors before and after it; -1 for an entry of every author
  // (commands/edit_events.h makes one of the other).
  int64_t authorsBefore = -1, authorsAfter = -1;
  bool Partial() const { return authorsBefore >= 0; }
  std::string digestAfter;  // a record change: the digest of the record it left ("none" when removed)
  std::string digestBefore; // and of the record it found ("none" for a new one)
  std::string soldBefore, soldAfter;  // sale: the pieces sold, as written
  std::string sold;         // create, payout: as written
  // An import (journal/records_change.h) reaches the readers as the sales it
  // holds, one event for each row, and its undo as one event for each
  // record, of kind Sale too: the figures a sale has, and here
  std::string import;       // the import's id (the entry's own id is in id)
  std::string undoes;       // an undo's record: the import it takes back (pieces: the import's, negated)
  std::string label;        // the report's file name, as the import was given it
  int64_t row = 0;          // a row's line in the report
  std::string ref, rowDate; // a row's ref and date, as the report gives them
  int64_t line = 0;         // the line of its BEGIN in the journal
  std::string id;           // the entry's own id
  std::string hash;         // its hash (its END line's check), empty for an entry of format 1
};

// An entry left out, as ScanJournal names it.
struct JournalProblem {
  int64_t line = 0;   // where it begins in the journal
  bool torn = false;  // not a whole entry (else: a whole entry whose numbers do not read)
  bool chain = false; // a whole entry that breaks the chain (message says how); read all the
                      // same unless it is a second copy of an entry (leftOut)
  bool leftOut = true;
  std::string message;  // chain: what is wrong, in words
  std::string text;   // "DISKY/.tvkplaty/journal line 12: a damaged entry is left out (run tvkplaty check)"
};

struct JournalScan {
  bool failed = false;
  bool damaged = false;  // failed at damage (Damage::Stop)
  std::string failure;  // in words, when the journal could not be read
  int64_t events = 0;
  int64_t tornTailLine = 0;  // where a torn last entry begins, 0 when there is none
  int64_t problems = 0;      // entries left out
  int64_t wholeEnd = 0;      // the byte after the last whole entry (from, when there is none)
  int64_t wholeEndLine = 1;  // its line
  // The head: the last whole entry's id and hash (empty for an entry of
  // format 1) and its line; the first entry of format 2 and how many came before it.
  std::string headId, headHash;
  int64_t headLine = 0, firstChainedLine = 0, earlierEntries = 0;
};

// How a reader of the journal meets damage: stops at the first (the commands
// that report money), or reads on without what is damaged and names it.
enum class Damage { Stop, ReadOn };

// Reads DISKY/.tvkplaty/journal from its start and hands every whole entry to
// onEvent. A damaged entry in the middle, or an entry whose numbers do not
// read, is skipped and named to onProblem; a torn last entry (an append cut
// short) is not an event and is passed over in silence. A missing journal has
// no events. With from, reading begins at that byte offset, the start of an
// entry whose line is fromLine (the end of an earlier scan).
//
// The chain is proved as the entries go (journal/chain_proof.h). With
// Damage::Stop the first damaged entry, or the first that breaks the chain,
// ends the scan as failed, its failure naming the line ("run tvkplaty
// check"); with Damage::ReadOn it goes to onProblem and the scan reads on:
// a damaged entry and a second copy of an entry are left out, an entry that
// only breaks the chain is read.
JournalScan ScanJournal(const std::function<void(const JournalEvent&)>& onEvent,
                        const std::function<void(const JournalProblem&)>& onProblem,
                        const std::string& path = "DISKY/.tvkplaty/journal", int64_t from = 0, int64_t fromLine = 1,
                        Damage damage = Damage::ReadOn);

// An entry of an import or an undo (journal/records_change.h) as its events:
// an import's as the sales of its rows, an undo's as one change of each
// record (commands/undo.cpp); false when its figures do not read.
struct JournalEntry;
bool RecordsChangeEvents(const JournalEntry& entry, std::vector<JournalEvent>& events);

// The failure of a command that stopped at damage (Damage::Stop), or a
// warning of one given --damaged-ok.
std::string DamageStopText(const JournalProblem& problem, const std::string& path);

// --- the journal read in parts, on several threads ----------------------------
//
// For the reading of a long journal, whose entries are checked and read on
// several threads and taken in their order: the journal is cut into parts of
// about partBytes, each beginning at a BEGIN line, and each part is read on
// a thread of its own, at most threads at a time, into a JournalPart of its
// own that makes of its events what the command wants. The parts are then
// taken in the journal's order on the caller's thread, where the chain is
// proved entry by entry as ScanJournal proves it.
class JournalPart {
 public:
  virtual ~JournalPart() = default;
  // Each whole entry's events of the part, in order, on the part's thread.
  // Their line is counted from the part's start (the lines before it are
  // counted only once the parts before it are read).
  virtual void Event(const JournalEvent& event) = 0;
  // After the events of each whole entry of the part (none for an entry
  // that cannot be read), on the part's thread.
  virtual void EndOfEntry() = 0;
};

struct JournalParts {
  int64_t partBytes = 2 << 20;
  int threads = 0;  // 0: one for each core, at most 8
};

// The same as ScanJournal, the journal read in parts: makePart gives each
// part its JournalPart (on the caller's thread); once a part is read,
// onEntries takes, on the caller's thread and in the journal's order, the
// events of the part's whole entries first to end (counted from 0 as
// EndOfEntry counts them) that ScanJournal would hand to onEvent: every
// entry at once when nothing is wrong in the part, else in runs, without a
// second copy of an entry, up to where damage stops the scan. onProblem
// takes the problems between the runs, where ScanJournal names them. A task
// that throws (std::bad_alloc) fails the scan after the parts before it,
// its error as the failure's, and never ends the program. The figures of the
// scan are ScanJournal's.
JournalScan ScanJournalInParts(const std::function<std::unique_ptr<JournalPart>()>& makePart,
                               const std::function<void(JournalPart&, size_t first, size_t end)>& onEntries,
                               const std::function<void(const JournalProblem&)>& onProblem,
                               const std::string& path = "DISKY/.tvkplaty/journal", int64_t from = 0,
                               int64_t fromLine = 1, Damage damage = Damage::ReadOn, const JournalParts& parts = {});

// Whether names (record file names) holds record, in any case of its letters.
bool ContainsRecord(const std::vector<std::string>& names, std::string_view record);
