#include "journal/journalled_change.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/dos_error.h"
#include "files/file_calls.h"
#include "files/file_io.h"
#include "records/content_digest.h"
#include "journal/event_time.h"
#include "journal/journal_file.h"
#include "numbers/number_forms.h"
#include "records/record_layout.h"
#include "journal/recovery.h"
#include "records/rewrite.h"
#include "journal/statement_archive.h"
#include "records/text_stream.h"

JournalledChange::~JournalledChange() { Abandon(); }

void JournalledChange::Abandon() {
  if (state_ != State::Writing) return;
  pending_.Abandon();
  if (!statement_.empty()) (void)RemoveFile(StatementTempPath);
  if (!printTemp_.empty()) (void)RemoveFile(printTemp_);
  printTemp_.clear();
  state_ = State::Idle;
}

JournalError JournalledChange::BeginPrintFile(std::string& temp) {
  printPrepared_ = true;
  const JournalError e = PreparePrintFile(printTemp_);
  temp = printTemp_;
  return e;
}

JournalError JournalledChange::Begin(std::string_view kind, std::string_view record, std::time_t when,
                                     bool withStatement) {
  Abandon();
  // What the change writes after its commit point must be writable before it.
  if (auto e = CheckJournalWritable(withStatement)) return e;
  kind_ = kind;
  statement_.clear();
  printPrepared_ = false;
  printTemp_.clear();
  recordPath_ = RecordPath(record);
  streamed_ = false;
  if (withStatement) {
    if (auto e = ChooseArchiveName(when, record, statement_)) return e;
    if (auto e = RemoveIfPresent(StatementTempPath)) return e;
  }
  // The record's content decides whether the change was made: the marker is
  // a hint (MarkerRole::Hint), and the entry synced in the journal before the
  // commit point is what a power loss leaves to decide by.
  if (auto e = pending_.Create(withStatement ? StatementTempPath : "", MarkerRole::Hint)) return e;
  state_ = State::Writing;
  const std::string begin = writer_.Begin(kind, NewEventId(when), LocalTimeText(when), record);
  writer_.LeaveCheckToCaller();  // the marker's writer checks the entry as its blocks go out
  if (auto e = pending_.Write(begin)) return e;
  if (auto e = pending_.Write(writer_.Field("chain", pending_.Chain()))) return e;
  if (withStatement)
    if (auto e = pending_.Write(writer_.Field("statement", statement_))) return e;
  return {};
}

JournalError JournalledChange::Field(std::string_view key, std::string_view value) {
  return pending_.Write(writer_.Field(key, value));
}

JournalError JournalledChange::Author(const JournalAuthor& a) {
  return Author(a.name, a.share, a.before, a.after, a.paid, a.postage, a.forfeited);
}

JournalError JournalledChange::Author(std::string_view name, std::string_view share, std::string_view before,
                                      std::string_view after, std::string_view paid, std::string_view postage,
                                      std::string_view forfeited) {
  writer_.CountLine();
  return pending_.AuthorLine(name, share, before, after, paid, postage, forfeited);
}

void JournalledChange::DigestStreams(TextStream& record, TextStream& newContent) {
  before_ = ContentDigest{};
  after_ = ContentDigest{};
  record.DigestInto(&before_);
  newContent.DigestInto(&after_);
  streamed_ = true;
}

JournalError JournalledChange::Prepare(const std::string& newContent) {
  // A new record had no content before: it exists already when it is journalled.
  std::string before = "none", after;
  if (streamed_) {
    before = before_.Hex();
    after = after_.Hex();
  } else {
    if (kind_ != "create")
      if (auto e = DigestOfFile(recordPath_, before)) return e;
    if (auto e = DigestOfFile(newContent, after)) return e;
  }
  if (auto e = pending_.Write(writer_.Field("digest-before", before))) return e;
  if (auto e = pending_.Write(writer_.Field("digest-after", after))) return e;
  std::string check;
  if (auto e = pending_.EntryCheck(check)) return e;
  // The temporary statement's name needs no sync of its own: it stands in
  // the records directory beside the TempFile, and the one sync of that
  // directory after the commit rename (PutTempFileInPlace) makes the name
  // durable together with the rename, before anything of the payout that
  // follows it (its bytes were synced as it was closed). A payout made keeps
  // its statement after a power loss.
  if (auto e = pending_.Commit(writer_.End(check))) return e;
  state_ = State::Prepared;
  return {};
}

JournalError JournalledChange::Finish() {
  // The marker is the one this change wrote and synced, under the records
  // lock: settled from what its PENDING line says, without reading it back.
  const PendingMarker& marker = pending_.Written();
  if (!statement_.empty()) {
    if (auto e = ArchiveStatement(statement_)) return e;
    // print.txt's temporary was written and synced with the statement before
    // the commit point: only its rename is left.
    if (auto e = printPrepared_ ? PutPrintFileInPlace(printTemp_, statement_) : ReplacePrintFile(statement_)) return e;
  }
  // The END line synced is the last thing the change needs of the disk; the
  // marker's removal is not synced (SettleOwnPending).
  if (auto e = SettleOwnPending(marker)) return e;
  state_ = State::Done;
  return {};
}

CommitFailure JournalledChange::Commit() {
  if (RecordError put = PutTempFileInPlace()) {
    // The rename, or the sync after it, failed. Whether the record was
    // replaced, its content tells: settled now, as the next start would.
    state_ = State::Done;
    RecoveryReport report;
    const JournalError settled = SettleInterrupted(std::time(nullptr), report);
    EndRecordRewrite();
    if (settled || !report.settled) return {put, StepState::Undecided};
    if (report.outcome == "finished") return {put, StepState::Made, true};
    if (report.outcome == "not-made") return {put, StepState::NotMade};
    return {put, StepState::Undecided};
  }
  const JournalError finished = Finish();
  EndRecordRewrite();
  if (finished) return {finished, StepState::Made};
  return {};
}

JournalError JournalledChange::Withdraw() {
  if (state_ != State::Prepared) return {};
  state_ = State::Done;
  if (!printTemp_.empty()) (void)RemoveFile(printTemp_);
  return DropPending(pending_.Written());
}

namespace {

// The create entry of the record whose content is at contentPath; with
// place, that content takes the record's name after the marker is in place.
CommitFailure JournalCreation(std::string_view record, std::time_t when, const std::string& contentPath,
                              const std::function<bool()>& place) {
  CommitFailure failure{{}, StepState::NotMade};
  {
    JournalledChange change;
    RecordReader reader(contentPath);
    JournalError e = change.Begin("create", record, when, false);
    if (!e) {
      if (auto header = reader.Header()) {
        e = change.Field("project", header->name);
        if (!e) e = change.Field("price", IntegerForm(header->price));
        if (!e) e = change.Field("sold", FixedForm(header->sold.Value(), 0));
        while (!e) {
          auto author = reader.NextAuthor();
          if (!author) break;
          // A new record's balances are the "0" it was written with.
          const long double balance = author->balance.Value();
          e = change.Author({author->name, ExponentForm(author->share.Value()), "",
                             balance == 0 ? IntegerForm(0) : ExponentForm(balance), "", "", ""});
        }
      }
    }
    if (!e && reader.Error()) failure.error = reader.Error();
    else if (e) failure.error = e;
    else if ((e = change.Prepare(contentPath))) failure.error = e;
    if (!failure.error && place && !place()) {
      // Not put in place: nothing of the step stays. Should the entry fail
      // to go, the next recovery finds no record and drops it.
      (void)change.Withdraw();
    } else if (!failure.error) {
      // The marker is in place and so is the record: it is journalled whatever follows.
      failure.state = StepState::Made;
      failure.error = change.Finish();
    }
  }
  EndRecordRewrite();
  return failure;
}

}  // namespace

CommitFailure JournalCreatedRecord(std::string_view record, std::time_t when) {
  return JournalCreation(record, when, RecordPath(record), {});
}

CommitFailure JournalCreatedRecordAhead(std::string_view record, std::time_t when, const std::string& contentPath,
                                        const std::function<bool()>& place) {
  return JournalCreation(record, when, contentPath, place);
}
