// One change of a record, journalled so that it happens exactly once. Needs
// nothing but the records layer: the screens and the command-line commands
// use it alike.
//
// A change of an existing record (a sale, a payout):
//
//   if (auto e = BeginRecordRewrite(record)) ...;        // the records lock (rewrite.h)
//   RecoveryReport earlier;
//   if (auto e = SettleInterrupted(now, earlier)) ...;   // an earlier run's operation first (recovery.h)
//   JournalledChange change;
//   change.Begin("payout", "HRA", now, true);  // the statement's name
//   record.OpenRead(); CreateTempFile(temp);
//   change.DigestStreams(record, temp);        // the digests before and after, as the bytes go
//   ... write the TempFile (and for a payout the
//       statement to StatementTempPath and to the temporary
//       change.BeginPrintFile gives), change.Field(...) and
//       change.Author(...) as the record is read ...
//   FinishTempFile(record, temp);              // written out, synced, closed (rewrite.h)
//   change.Prepare(TempFilePath);              // the pending marker put in place
//   if (CommitFailure f = change.Commit()) ... f.state says what the failure means
//
// The entry goes into the journal as the record is read, once, still
// without its END line (journal/pending_marker.h); Prepare syncs it, the one
// sync before the commit point besides the new content's own (and for a
// payout its statement's and print.txt's temporaries'; the temporary
// statement's name stands in the records directory, whose sync after the
// commit rename covers it). The marker is a hint, never synced: the record decides.
// Commit renames the TempFile over the record (the commit point) and syncs its
// directory, then archives the statement, renames print.txt's temporary into
// place, ends the entry in the journal (synced) and removes the marker, and
// releases the records lock whatever happened.
//
// A new record (it exists complete under its name; the lock is held and
// earlier operations are settled, as above): JournalCreatedRecord.
//
// Before the commit point nothing visible has changed: a failure there
// (Abandon, or the destructor) cuts the journal back and removes the marker
// and the temporary statement,
// and a program killed there leaves what recovery (journal/recovery.h) finds
// to be "not made". After it, everything follows: Commit completes the rest,
// and when that fails or the program is killed, the next recovery completes
// it. When the commit rename itself fails (or the sync after it), the
// record's content decides at once, under the same lock, as recovery would.
//
// Every function here returns failures as values; none ends the program.
// The command-line commands build on this interface: it stays as it is, and
// grows only by additions.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "journal/entry_writer.h"
#include "journal/journal_paths.h"
#include "journal/pending_writer.h"
#include "records/record_error.h"
#include "records/text_stream.h"

// What a failed commit means for the step it was to make.
enum class StepState {
  NotMade,    // the record is unchanged and nothing of the step stays: the
              // failure is a plain one and the step can be made again
  Made,       // the record holds the new content: never repeat the step.
              // completed: the rest is done too; otherwise the next
              // recovery (the next start) completes it
  Undecided,  // the record could not be judged now; the next recovery decides:
              // never repeat the step before that
};

struct CommitFailure {
  RecordError error;   // the failure (code 0: none, the step was made and completed)
  StepState state = StepState::Made;
  bool completed = false;

  explicit operator bool() const { return bool(error); }
};

class JournalledChange {
 public:
  JournalledChange() = default;
  JournalledChange(const JournalledChange&) = delete;
  JournalledChange& operator=(const JournalledChange&) = delete;
  ~JournalledChange();  // abandons a change that did not reach its marker

  // Starts the entry and, for a payout (withStatement) the archive name of its statement and a
  // fresh StatementTempPath. The pending marker begins as pending.tmp, and the
  // entry begins in the journal.
  JournalError Begin(std::string_view kind, std::string_view record, std::time_t when, bool withStatement);
  JournalError Field(std::string_view key, std::string_view value);
  JournalError Author(const JournalAuthor& author);
  // The same from the columns' texts (EntryWriter::AuthorLine), without
  // building a JournalAuthor: made straight into the journal's block.
  JournalError Author(std::string_view name, std::string_view share, std::string_view before, std::string_view after,
                      std::string_view paid = {}, std::string_view postage = {}, std::string_view forfeited = {});
  // The streams the change reads the record from and writes its new content
  // to, both just opened: their digests are taken from the bytes as they go
  // (to the record's last byte, FinishTempFile sees to that), instead of
  // reading both files once more. The streams must outlive the change's
  // Prepare.
  void DigestStreams(TextStream& record, TextStream& newContent);
  // The new content is complete in newContent (the TempFile, or the record
  // itself for a new record): the digests before and after end the entry
  // (from the streams, or from the files) and the marker is put in place,
  // synced.
  JournalError Prepare(const std::string& newContent);
  // The commit point and what follows it (see above); the records lock is
  // released at the end. After Prepare only.
  CommitFailure Commit();
  // After the commit point: the statement archived, print.txt replaced, the
  // entry ended in the journal, the marker removed. Commit calls it; for a new record
  // Prepare itself is the commit point and Finish follows it.
  JournalError Finish();
  // Before the marker is in place: removes what this change wrote.
  void Abandon();
  // After Prepare, before the commit point was reached: the step did not
  // happen; its entry and the marker go.
  JournalError Withdraw();

  // For a payout, once its temporary statement exists: the temporary that
  // print.txt's new content is written to beside it (PreparePrintFile), or
  // empty when print.txt is written in place from the archive after the
  // commit point. The caller writes and syncs it before Prepare; Finish
  // renames it.
  JournalError BeginPrintFile(std::string& temp);

  const std::string& StatementName() const { return statement_; }
  bool Prepared() const { return state_ == State::Prepared; }

 private:
  enum class State { Idle, Writing, Prepared, Done };
  State state_ = State::Idle;
  std::string kind_, statement_, recordPath_;
  bool printPrepared_ = false;  // BeginPrintFile was called
  std::string printTemp_;
  ContentDigest before_, after_;
  bool streamed_ = false;
  EntryWriter writer_;
  PendingWriter pending_;
};

// Journals a record that was just created complete under its name (F2, or a
// command): its project, price, pieces sold and authors as the record holds
// them, digest-before "none". The caller holds the records lock and has
// settled earlier operations; the lock is released at the end. A failure
// before the marker is in place is NotMade (the caller removes the record it
// created, so that nothing of the step stays); after it, Made.
CommitFailure JournalCreatedRecord(std::string_view record, std::time_t when);

// A new record written ahead, like every other change: its create entry is
// journalled (unfinished, the marker in place) from its complete content at
// contentPath (the hidden temporary, journal/new_record_file.h), and only
// then does place put it under its name: the commit point, all under the
// records lock, so that no sale or payout of it can be journalled before its
// creation. place says whether the record is in place; when it is not, the
// entry goes again and the failure is NotMade with code 0 (the caller knows
// why). A program killed anywhere leaves no record, or a record whose entry
// recovery finishes. The caller holds the lock and has settled earlier
// operations; the lock is released at the end.
CommitFailure JournalCreatedRecordAhead(std::string_view record, std::time_t when, const std::string& contentPath,
                                        const std::function<bool()>& place);
