// Recovery: an operation that was interrupted (killed, a power cut, a failed
// file call after its commit point) is settled before anything else changes
// records.
//
// The pending marker (records/journal.h) names the operation, the digests of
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
// Every step can be interrupted and made again: the next recovery settles
// what this one left.
#pragma once

#include <ctime>
#include <string>

#include "records/journal.h"

struct RecoveryReport {
  bool settled = false;    // an interrupted operation was found and settled
  std::string kind;        // its kind: "create", "sale", "payout"
  std::string record;      // its record's file name
  std::string localTime;   // when it ran, as the journal holds it
  std::string outcome;     // "finished", "not-made", "changed-by-hand"
  std::string statement;   // a payout's archive name
};

// Settles the interrupted operation, when there is one. The caller holds the
// records lock (so the operation is not alive in another program).
JournalError SettleInterrupted(std::time_t now, RecoveryReport& report);

// For what only reads records: a sentence saying that an operation is
// unsettled ("An interrupted payout of ATLAS (2026-12-23 14:05:09 +0100) is
// not settled yet; ..."), empty when there is none. Takes no lock and changes
// nothing.
std::string UnsettledOperationWarning();
