// Recovery: an operation that was interrupted (killed, a power cut, a failed
// file call after its commit point) is settled before anything else changes
// records.
//
// The pending marker (journal/pending_marker.h) names the operation, the digests of
// the record before and after it, and its temporary statement. The record
// itself decides:
//   - it holds the new content and the TempFile is gone: the commit point was
//     passed. The rest is done: the statement archived, print.txt replaced,
//     the entry journalled, then a recovery entry "finished";
//   - it holds the old content: the operation did not happen. Its temporary
//     files (the TempFile, the temporary statement) are removed and a
//     recovery entry "not-made" is journalled;
//   - anything else: the record was changed by hand since. Nothing is
//     touched but the marker; a recovery entry "changed-by-hand" names what
//     was left in place.
// Without a marker, the journal's end decides: an entry there without its
// END line, whole to its digests, is the operation's whose marker (a hint,
// never synced) a power loss took, and the record decides about it as above
// (found not made, it goes without a recovery entry, as one that never put
// its marker in place). Anything else was interrupted before its commit
// point: its temporary files (a marker being written, and with it the
// TempFile, the temporary statement) are removed, the journal is cut back to
// its last whole entry (to where the marker being written says the
// operation found it, when that is there), and nothing is journalled. A
// marker whose entry's END line already stands in the journal names a
// change that was completed: its entry is never cut, whatever the record
// holds.
// Every step can be interrupted and made again: the next recovery settles
// what this one left.
#pragma once

#include <ctime>
#include <string>

#include "journal/journal_paths.h"

struct RecoveryReport {
  bool settled = false;    // an interrupted operation was found and settled
  std::string kind;        // its kind: "create", "sale", "payout"
  std::string record;      // its record's file name
  std::string localTime;   // when it ran, as the journal holds it
  std::string outcome;     // "finished", "not-made", "changed-by-hand"
  std::string statement;   // a payout's archive name
  bool statementLost = false;  // a finished payout whose statement was removed by hand before it was archived
};

// Settles the interrupted operation, when there is one. The caller holds the
// records lock (so the operation is not alive in another program).
JournalError SettleInterrupted(std::time_t now, RecoveryReport& report);

// Takes the records lock without waiting and settles the interrupted
// operation. When another program holds the lock, its operation is alive:
// nothing is done and no error given. Looks for nothing but the marker (a
// stat or two) when there is none, and creates nothing then. Must not be
// called while this program holds the records lock itself (use
// SettleInterrupted there). For the start of the screens and for every
// command that changes records.
JournalError RecoverInterrupted(std::time_t now, RecoveryReport& report);

// What the clerk is told after the screens are closed, when recovery
// finished a payout (empty for anything else):
//   "tvkplaty: the payout of HRA begun 2026-12-24 02:05:09 +0100 was
//    interrupted and has been completed; print.txt now holds its statement,
//    archived as DISKY/.tvkplaty/statements/2026-12-24T01-05-09Z-001 HRA.txt.\n"
std::string RecoveryMessage(const RecoveryReport& report);
// What to do when recovery itself failed, for standard error:
//   "tvkplaty: an interrupted operation could not be settled: <path> ...\n"
std::string RecoveryFailureAdvice(const JournalError& error);

// For what only reads records: a sentence saying that an operation is
// unsettled ("An interrupted payout of ATLAS (2026-12-23 14:05:09 +0100) is
// not settled yet; ..."), empty when there is none. Takes no lock and changes
// nothing.
std::string UnsettledOperationWarning();
// Whether an interrupted operation is left to settle: a marker in place, or
// a whole entry the journal ends in without its END line. Takes no lock.
bool UnsettledOperationLeft();
