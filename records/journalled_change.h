// One change of a record, journalled so that it happens exactly once.
//
// Under the records lock, an operation that changes a record (a sale, a
// payout, a new record) runs:
//
//   JournalledChange change;
//   change.Begin("payout", "HRA", time(nullptr), true);  // digest of the record before; the statement's name
//   ... write the TempFile (and for a payout the statement to StatementTempPath),
//       change.Field(...) and change.Author(...) as the record is read ...
//   change.Prepare(TempFilePath);  // the TempFile written, synced and closed:
//                                  // the pending marker is put in place
//   rename the TempFile over the record    <- the commit point
//   change.Finish();               // archive, print.txt, journal; marker gone
//
// Before the commit point nothing visible has changed: a failure there
// (Abandon, or the destructor) removes the marker and the temporary statement,
// and a program killed there leaves what recovery (records/recovery.h) finds
// to be "not made". After it, everything follows: Finish completes the rest,
// and when Finish fails or the program is killed, the next recovery completes
// it. A failure of the commit rename itself leaves the question to the
// record's content: call SettleInterrupted then, under the same lock.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "records/journal.h"

class JournalledChange {
 public:
  JournalledChange() = default;
  JournalledChange(const JournalledChange&) = delete;
  JournalledChange& operator=(const JournalledChange&) = delete;
  ~JournalledChange();  // abandons a change that did not reach its marker

  // Starts the entry: the record's digest now ("none" when it does not exist),
  // and for a payout (withStatement) the archive name of its statement and a
  // fresh StatementTempPath. The pending marker begins as pending.tmp.
  JournalError Begin(std::string_view kind, std::string_view record, std::time_t when, bool withStatement);
  JournalError Field(std::string_view key, std::string_view value);
  JournalError Author(const JournalAuthor& author);
  // The new content is complete in newContent (the TempFile, or the record
  // itself for a new record): its digest ends the entry and the marker is put
  // in place, synced.
  JournalError Prepare(const std::string& newContent);
  // After the commit point: the statement archived, print.txt replaced, the
  // entry journalled, the marker removed.
  JournalError Finish();
  // Before the marker is in place: removes what this change wrote.
  void Abandon();

  const std::string& StatementName() const { return statement_; }
  bool Prepared() const { return state_ == State::Prepared; }

 private:
  enum class State { Idle, Writing, Prepared, Done };
  State state_ = State::Idle;
  std::string kind_, statement_;
  EntryWriter writer_;
  PendingWriter pending_;
};
