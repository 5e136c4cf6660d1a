#include "journal/recovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "records/content_digest.h"
#include "journal/entry_writer.h"
#include "journal/event_time.h"
#include "journal/journal_chain.h"
#include "journal/journal_file.h"
#include "journal/pending_marker.h"
#include "journal/records_in_place.h"
#include "records/directory_search.h"
#include "records/record_layout.h"
#include "journal/statement_archive.h"
#include "base/dos_error.h"
#include "files/file_calls.h"
#include "files/file_io.h"
#include "records/text_stream.h"

namespace {

// The recovery entry for the settled operation (its chain is added as it is
// appended).
JournalEntry RecoveryNote(std::time_t now, const JournalEntry& settled, std::string_view outcome,
                          std::string_view statement, std::string_view leftover, std::string_view lost = {}) {
  JournalEntry note;
  note.kind = "recovery";
  note.id = NewEventId(now);
  note.localTime = LocalTimeText(now);
  note.record = settled.record;
  auto field = [&](std::string_view key, std::string_view value, bool always = false) {
    if (always || !value.empty()) note.fields.push_back({std::string(key), std::string(value)});
  };
  field("settles", settled.id, true);
  field("settled-kind", settled.kind, true);
  field("outcome", outcome, true);
  field("statement", statement);
  field("leftover", leftover);
  field("statement-lost", lost);
  return note;
}

JournalError RemoveIfThere(const std::string& path) {
  return RemoveIfPresent(path);
}

// Whether a file is there; a failure to tell (anything but "no such file")
// is a failure, never taken for an absent file.
JournalError Look(const char* path, bool& there) {
  struct stat st;
  const Failure failure = LstatPath(path, st);
  there = !failure;
  if (!there && errno != ENOENT && errno != ENOTDIR) return failure;
  return {};
}

// Surely nothing there: absent, and no failure in telling so.
bool SurelyAbsent(const char* path) {
  bool there = false;
  return !Look(path, there) && !there;
}

// The files an operation that never reached its commit point leaves beside
// its unfinished entry go (under the lock, so they are no living program's):
// a marker still being written, the statement, and the TempFile begun after
// that marker. A TempFile without a marker being written beside it is no
// journalled operation's: it stays, as any leftover, until the next rewrite
// replaces it. With tail (what the journal holds after its last whole entry,
// FindUnfinishedEntry), the journal is cut back first, while the marker
// still says the files are the operation's. A marker being written says
// nothing about the journal otherwise: its PENDING line may be a power loss's
// leftover of a change that was completed.
JournalError RemoveUnfinishedMarker(const PendingMarker* tail) {
  bool marker = false, temp = false;
  std::string statementTemp;
  if (auto e = Look(PendingTempPath, marker)) return e;
  if (auto e = FindStatementTemp(statementTemp)) return e;
  const bool statement = !statementTemp.empty();
  if (auto e = Look(TempFilePath, temp)) return e;
  if (marker && temp) {
    if (auto e = RemoveIfThere(TempFilePath)) return e;
    if (auto e = SyncDirectory(RecordsDirectory)) return e;
  }
  if (marker)
    if (auto e = RemoveImportWork()) return e;
  if (tail != nullptr)
    if (auto e = CutJournalBack(tail->journalSize)) return e;
  if (!marker && !statement) return {};
  if (statement)
    if (auto e = RemovePrintFileTemp()) return e;
  if (auto e = RemoveStatementTemps()) return e;
  if (auto e = RemoveIfThere(PendingTempPath)) return e;
  return SyncDirectory(JournalDirectory);
}

// The report names the operation settled.
void Describe(const JournalEntry& op, RecoveryReport& report) {
  report.settled = true;
  report.kind = op.kind;
  report.record = op.record;
  report.localTime = op.localTime;
  report.statement = op.Field("statement");
}

// The rest of a change whose commit point was passed: a payout's statement
// archived and print.txt replaced, the END line, a recovery entry.
JournalError SettleFinished(std::time_t now, const PendingMarker& marker, RecoveryReport& report) {
  const JournalEntry& op = marker.entry;
  report.outcome = "finished";
  std::string lost;
  if (op.kind == "payout" && !report.statement.empty()) {
    bool archived = false;
    std::string temp;
    if (auto e = FindStatementTemp(temp)) return e;
    if (auto e = Look(ArchivePath(report.statement).c_str(), archived)) return e;
    if (temp.empty() && !archived) {
      // The statement was removed by hand before it was archived: the
      // payout is completed without it, and print.txt is left as it is.
      lost = report.statement;
      report.statementLost = true;
    } else {
      if (auto e = ArchiveStatement(report.statement)) return e;
      if (auto e = ReplacePrintFile(report.statement)) return e;
    }
  }
  const JournalEntry note = RecoveryNote(now, op, "finished", report.statement, "", lost);
  return SettlePending(marker, &note);
}

// Settles the operation marker names (a marker in place, or the journal's
// unfinished entry): the record decides (see recovery.h). noteNotMade: a
// change found not made is journalled as such (its marker was in place);
// otherwise it goes as one that never reached its marker.
JournalError SettleMarker(std::time_t now, const PendingMarker& marker, bool noteNotMade, RecoveryReport& report) {
  const JournalEntry& op = marker.entry;
  Describe(op, report);

  // Nothing is changed unless all of the settling can be written.
  if (auto e = CheckJournalWritable(!report.statement.empty())) return e;
  if (IsRecordsChange(op.kind)) {
    // Its marker in place is its commit point: what it left undone follows.
    std::string left;
    if (auto e = FinishRecordsChange(op, report.outcome, left)) return e;
    JournalEntry note = RecoveryNote(now, op, report.outcome, "", "");
    if (!left.empty()) note.fields.push_back({"left-alone", left});
    return SettlePending(marker, &note);
  }
  // The record as every part of the program finds it: in any case of its
  // letters (a record renamed ATLAS to atlas since is the same record).
  const std::string found = NameInAnyCase(RecordsDirectory, op.record);
  const std::string recordPath = RecordPath(found.empty() ? op.record : found);
  const std::string before = op.Field("digest-before"), after = op.Field("digest-after");
  // The files' digests by the algorithm of the entry's (an entry of an
  // earlier version has the digests of that version).
  const DigestKind kind = DigestKindOf(after).value_or(DigestKindOf(before).value_or(DigestKind::Xxh3x128));
  std::string recordDigest, tempDigest;
  if (auto e = DigestOfFile(recordPath, recordDigest, kind)) return e;
  if (auto e = DigestOfFile(TempFilePath, tempDigest, kind)) return e;
  const bool committed = recordDigest == after && tempDigest != after;

  if (committed) return SettleFinished(now, marker, report);
  if (recordDigest == before) {
    report.outcome = "not-made";
    if (tempDigest == after)
      if (auto e = RemoveIfThere(TempFilePath)) return e;
    if (auto e = RemoveStatementTemps()) return e;
    if (!report.statement.empty())
      if (auto e = RemovePrintFileTemp()) return e;
    if (auto e = SyncDirectory(RecordsDirectory)) return e;
    if (!noteNotMade) {
      report = RecoveryReport{};
      return DropPending(marker);
    }
    const JournalEntry note = RecoveryNote(now, op, "not-made", "", "");
    return DropPending(marker, &note);
  }
  report.outcome = "changed-by-hand";
  // The statement of a payout that may or may not have been made: kept in
  // the archive under a name that says so.
  std::string leftover, temp;
  if (!report.statement.empty())
    if (auto e = FindStatementTemp(temp)) return e;
  if (!temp.empty()) {
    leftover = std::string(StatementsDirectory) + "/.unsettled-" + report.statement;
    if (auto e = EnsureDirectory(StatementsDirectory)) return e;
    if (auto e = RenameFile(temp, leftover)) return e;
    if (auto e = SyncDirectory(StatementsDirectory)) return e;
    if (auto e = SyncDirectory(temp == StatementTempPath ? RecordsDirectory : JournalDirectory)) return e;
  }
  if (!report.statement.empty())
    if (auto e = RemovePrintFileTemp()) return e;
  const JournalEntry note = RecoveryNote(now, op, "changed-by-hand", report.statement, leftover);
  return DropPending(marker, &note);
}

// A marker that is not whole, kept for a person to look at.
JournalError PutDamagedMarkerAside(std::time_t now, RecoveryReport& report) {
  report.settled = true;
  report.outcome = "changed-by-hand";
  if (auto e = CheckJournalWritable(false)) return e;
  const std::string kept = std::string(PendingPath) + "." + std::to_string(now);
  if (auto e = RenameFile(PendingPath, kept)) return {e.code, PendingPath, "rename"};
  JournalEntry unknown;
  unknown.kind = "unknown";
  unknown.id.assign(1, '-');  // not = "-": GCC 12 warns wrongly (-Wrestrict) about that
  const JournalEntry note = RecoveryNote(now, unknown, "changed-by-hand", "", kept);
  return AppendEntry(note);
}

// The journal's unfinished entry, when it is whole and the record decides
// about it (not a change of several records, whose marker in place is its
// commit point: without that marker it was not made).
JournalError FindDecidableEntry(PendingMarker& tail, bool& found, bool& decidable) {
  bool whole = false;
  if (auto e = FindUnfinishedEntry(tail, found, whole)) return e;
  decidable = found && whole && !IsRecordsChange(tail.entry.kind);
  return {};
}

}  // namespace

JournalError SettleInterrupted(std::time_t now, RecoveryReport& report) {
  report = RecoveryReport{};
  bool pending = false;
  if (auto e = Look(PendingPath, pending)) return e;
  PendingMarker marker;
  bool whole = false;
  if (pending) {
    if (auto e = ReadPending(marker, whole)) return e;
    bool complete = false;
    if (whole)
      if (auto e = EntryStandsComplete(marker, complete)) return e;
    if (whole && !complete) return SettleMarker(now, marker, true, report);
    if (complete) {
      // The change's END line stands in place: it passed its commit point and
      // all that follows it but the marker's removal, which a kill stopped or
      // a power loss took back. Whatever the record holds now, the entry
      // stays. When it still ends the journal, the change is finished as
      // after any kill past its commit point (the same END line again, the
      // statement's steps made once more, a recovery entry that says so).
      struct stat st;
      if (auto e = StatPath(JournalPath, st)) return e;
      if (st.st_size == marker.entryOffset + marker.entryLength + static_cast<int64_t>(marker.endLine.size())) {
        // A change of several records finishes what it left as always.
        if (IsRecordsChange(marker.entry.kind)) return SettleMarker(now, marker, true, report);
        Describe(marker.entry, report);
        if (auto e = CheckJournalWritable(!report.statement.empty())) return e;
        return SettleFinished(now, marker, report);
      }
      // Later changes followed it: its marker is all that is left of it.
      if (auto e = RemoveIfThere(PendingPath)) return e;
      if (auto e = SyncDirectory(JournalDirectory)) return e;
      pending = false;
    }
  }
  // No marker in place (or one that is not whole): the journal's tail says
  // whether an entry was under way, and the record decides about a whole one
  // (its marker, a hint, was lost with the power, or never reached its place).
  PendingMarker tail;
  bool found = false, decidable = false;
  if (auto e = FindDecidableEntry(tail, found, decidable)) return e;
  if (decidable) {
    if (auto e = SettleMarker(now, tail, pending, report)) return e;
    if (pending)
      if (auto e = RemoveIfThere(PendingPath)) return e;
    if (auto e = RemoveIfThere(PendingTempPath)) return e;
    return SyncDirectory(JournalDirectory);
  }
  if (pending) {
    // A marker is put in place whole (renamed after it was written): one
    // that is not, with no entry it could name, was damaged by hand.
    // Kept for a person to look at.
    return PutDamagedMarkerAside(now, report);
  }
  return RemoveUnfinishedMarker(found ? &tail : nullptr);
}

bool UnsettledOperationLeft() {
  if (PendingExists()) return true;
  if (JournalTailWhole()) return false;
  PendingMarker tail;
  bool found = false, decidable = false;
  return !FindDecidableEntry(tail, found, decidable) && decidable;
}

std::string UnsettledOperationWarning() {
  PendingMarker marker;
  bool whole = false;
  if (PendingExists()) {
    if (ReadPending(marker, whole)) whole = false;
  } else {
    // A whole entry the journal ends in without its marker.
    bool found = false, decidable = false;
    if (JournalTailWhole() || FindDecidableEntry(marker, found, decidable) || !decidable) return {};
    whole = true;
  }
  std::string what = "an operation";
  if (whole) {
    const JournalEntry& op = marker.entry;
    what = "a " + op.kind + " of " + op.record + " (" + op.localTime + ")";
  }
  return "An interrupted " + what.substr(what.find(' ') + 1) +
         " is not settled yet; the next program that changes records (tvkplaty itself at its start) settles it.";
}

JournalError RecoverInterrupted(std::time_t now, RecoveryReport& report) {
  report = RecoveryReport{};
  // Nothing left by an interrupted operation: a few stats, nothing created.
  // A failure to tell goes on to the settling, which reports it.
  // The journal's last bytes too: an entry without its END line, its marker
  // lost with the power.
  if (SurelyAbsent(PendingPath) && SurelyAbsent(PendingTempPath) && SurelyAbsent(StatementTempPath) &&
      SurelyAbsent(EarlierStatementTempPath) &&
      JournalTailWhole())
    return {};
  int fd = -1;
  if (auto e = OpenLockFile(LockFilePath, fd)) return e;
  if (auto e = LockFile(fd, LOCK_EX | LOCK_NB, LockFilePath)) {
    const int err = errno;
    (void)CloseFile(fd);
    if (err == EWOULDBLOCK) return {};  // alive in another program
    return e;
  }
  JournalError e = SettleInterrupted(now, report);
  (void)CloseFile(fd);  // the lock ends with the file
  return e;
}

std::string RecoveryMessage(const RecoveryReport& report) {
  if (!report.settled || report.kind != "payout" || report.outcome != "finished") return {};
  if (report.statementLost)
    return "tvkplaty: the payout of " + report.record + " begun " + report.localTime +
           " was interrupted and has been completed, but its statement had been removed before it was archived: "
           "print.txt still holds the one before, and the journal holds every amount paid.\n";
  return "tvkplaty: the payout of " + report.record + " begun " + report.localTime +
         " was interrupted and has been completed; print.txt now holds its statement, archived as " +
         ArchivePath(report.statement) + ".\n";
}

std::string RecoveryFailureAdvice(const JournalError& error) {
  std::string what;
  switch (error.code) {
    case 101: what = "the disk is full: free some space"; break;
    case 29:
    case 30: what = "the disk failed: check it"; break;
    default: what = "make it writable for this user"; break;
  }
  return "tvkplaty: an interrupted operation could not be settled: " + error.path + " (" + error.item +
         ", error " + std::to_string(error.code) + "). Nothing else was changed; " + what +
         ", then start tvkplaty again to settle it.\n";
}
