#include "journal/records_change.h"

#include "files/file_calls.h"
#include "files/file_io.h"
#include "journal/event_time.h"
#include "journal/journal_file.h"
#include "journal/pending_marker.h"
#include "journal/recovery.h"
#include "records/rewrite.h"

RecordsChange::~RecordsChange() { Abandon(); }

void RecordsChange::Abandon() {
  if (state_ != State::Writing) return;
  state_ = State::Idle;
  // The work goes first: it exists only while the marker being written
  // does, which stays for the next recovery when the work cannot go now.
  if (work_ && RemoveImportWork()) return;
  pending_.Abandon();
}

JournalError RecordsChange::Begin(std::string_view kind, std::string_view label, std::time_t when, bool work) {
  Abandon();
  if (auto e = CheckJournalWritable(false)) return e;
  kind_ = kind;
  work_ = work;
  undoes_.clear();
  records_.clear();
  if (work) {
    if (auto e = RemoveImportWork()) return e;
    if (auto e = EnsureDirectory(JournalDirectory)) return e;
  }
  if (auto e = pending_.Create("")) return e;
  state_ = State::Writing;
  if (work)
    if (auto e = MakeDirectory(ImportWorkDirectory, 0700)) return e;
  id_ = NewEventId(when);
  const std::string begin = writer_.Begin(kind, id_, LocalTimeText(when), label);
  writer_.LeaveCheckToCaller();
  if (auto e = pending_.Write(begin)) return e;
  return pending_.Write(writer_.Field("chain", pending_.Chain()));
}

JournalError RecordsChange::Field(std::string_view key, std::string_view value) {
  if (key == "undoes") undoes_ = value;
  return pending_.Write(writer_.Field(key, value));
}

JournalError RecordsChange::AuthorLine(std::string_view name, std::string_view share, std::string_view before,
                                       std::string_view after) {
  return pending_.Write(writer_.AuthorLine(name, share, before, after));
}

JournalError RecordsChange::Record(const ChangedRecord& record) {
  records_.push_back(record);
  if (auto e = Field("record", record.record)) return e;
  if (auto e = Field("from", record.from)) return e;
  if (auto e = Field("digest-before", record.before)) return e;
  return Field("digest-after", record.after);
}

CommitFailure RecordsChange::Prepare() {
  // The new contents and the contents kept are named on the disk before
  // the marker says they are there.
  if (work_)
    if (auto e = SyncDirectory(ImportWorkDirectory)) return {e, StepState::NotMade};
  std::string check;
  if (auto e = pending_.EntryCheck(check)) return {e, StepState::NotMade};
  if (auto e = pending_.Commit(writer_.End(check))) {
    // The marker renamed but its directory not synced is in place for every
    // program now, and perhaps not after a power cut: the next recovery
    // decides, and nothing is renamed before.
    if (PendingExists()) {
      state_ = State::Done;
      return {e, StepState::Undecided};
    }
    return {e, StepState::NotMade};
  }
  state_ = State::Prepared;
  return {};
}

CommitFailure RecordsChange::Commit() {
  state_ = State::Done;
  std::string left;
  JournalError e = PutInPlace(records_, false, left);
  if (!e) e = AfterRecords(kind_, id_, undoes_, false);
  if (!e) e = SettlePending(pending_.Written());
  if (!e) {
    EndRecordRewrite();
    return {};
  }
  // Made: what is left is recovery's, now under the same lock if it can.
  RecoveryReport report;
  const JournalError settled = SettleInterrupted(std::time(nullptr), report);
  EndRecordRewrite();
  return {e, StepState::Made, !settled && report.settled && report.outcome == "finished"};
}
