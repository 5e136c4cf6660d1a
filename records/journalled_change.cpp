/*
 * Takes one change of a record through its journal entry: Begin opens the pending entry and writes
 * its head, Field and Author add to it, Prepare completes and commits it, and Finish settles it.
 * The caller keeps to that order. Abandon, which the destructor also runs, acts only while the
 * state is Writing, so a committed entry outlives the object.
 */
#include "records/journalled_change.h"

#include <unistd.h>

#include <cerrno>

#include "records/content_digest.h"
#include "records/record_layout.h"
#include "records/statement_archive.h"
#include "base/dos_error.h"
#include "records/text_stream.h"

JournalledChange::~JournalledChange() { Abandon(); }

void JournalledChange::Abandon() {
  if (state_ != State::Writing) return;
  pending_.Abandon();
  if (!statement_.empty()) (void)::unlink(StatementTempPath);
  state_ = State::Idle;
}

JournalError JournalledChange::Begin(std::string_view kind, std::string_view record, std::time_t when,
                                     bool withStatement) {
  Abandon();
  kind_ = kind;
  statement_.clear();
  std::string before;
  if (auto e = DigestOfFile(RecordPath(record), before)) return e;
  int64_t size = 0;
  if (auto e = JournalSize(size)) return e;
  if (withStatement) {
    if (auto e = ChooseArchiveName(when, record, statement_)) return e;
    // A leftover statement file must not pass for this change's own; ENOENT only means there was
    // none.
    if (::unlink(StatementTempPath) != 0 && errno != ENOENT)
      return {ErrorNumberFor(errno), StatementTempPath, "unlink"};
  }
  if (auto e = pending_.Create(size, withStatement ? StatementTempPath : "")) return e;
  // Set only once Create has succeeded. If a later write fails, the state stays Writing, and the
  // next Begin or the destructor clears up.
  state_ = State::Writing;
  if (auto e = pending_.Write(writer_.Begin(kind, NewEventId(when), LocalTimeText(when), record))) return e;
  if (auto e = pending_.Write(writer_.Field("digest-before", before))) return e;
  if (withStatement)
    if (auto e = pending_.Write(writer_.Field("statement", statement_))) return e;
  return {};
}

JournalError JournalledChange::Field(std::string_view key, std::string_view value) {
  return pending_.Write(writer_.Field(key, value));
}

JournalError JournalledChange::Author(const JournalAuthor& author) { return pending_.Write(writer_.Author(author)); }

// newContent is a path: the file must be complete by now, since its digest is recorded as it
// stands.
JournalError JournalledChange::Prepare(const std::string& newContent) {
  std::string after;
  if (auto e = DigestOfFile(newContent, after)) return e;
  if (auto e = pending_.Write(writer_.Field("digest-after", after))) return e;
  if (auto e = pending_.Write(writer_.End())) return e;
  if (auto e = pending_.Commit()) return e;
  // Past the commit, Abandon no longer removes the entry or the temporary statement, which Finish
  // still needs.
  state_ = State::Prepared;
  return {};
}

JournalError JournalledChange::Finish() {
  PendingMarker marker;
  bool whole = false;
  if (auto e = ReadPending(marker, whole)) return e;
  if (!whole) return {5, PendingPath, "read"};  // our own marker, changed under our lock
  // The statement goes into place before the entry is settled, so a failure here returns with the
  // entry still pending.
  if (!statement_.empty()) {
    if (auto e = ArchiveStatement(statement_)) return e;
    if (auto e = ReplacePrintFile(statement_)) return e;
  }
  if (auto e = SettlePending(marker, "")) return e;
  state_ = State::Done;
  return {};
}
