#include "journal/pending_marker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_calls.h"
#include "base/dos_error.h"
#include "journal/entry_hash.h"
#include "files/file_io.h"
#include "journal/entry_reader.h"
#include "journal/entry_writer.h"
#include "journal/journal_chain.h"
#include "journal/journal_file.h"
#include "journal/text_escape.h"
#include "records/text_stream.h"

bool PendingExists() {
  struct stat st;
  return !LstatPath(PendingPath, st);
}

namespace {

// The marker's first line: "PENDING <journal size> <statement or ->".
bool ParsePendingLine(std::string_view line, PendingMarker& marker) {
  auto parts = SplitTabs(line);
  if (parts.size() != 3 || parts[0] != "PENDING" || !ParseCount(parts[1], marker.journalSize)) return false;
  return parts[2] == "-" || UnescapeText(parts[2], marker.statementTemp);
}

// The second line of a marker whose entry is in the journal:
// "JOURNAL <entry offset> <entry length> <lines> <check>".
bool ParseJournalLine(std::string_view line, PendingMarker& marker) {
  auto parts = SplitTabs(line);
  int64_t lines = 0;
  if (parts.size() != 5 || parts[0] != "JOURNAL" || !ParseCount(parts[1], marker.entryOffset) ||
      !ParseCount(parts[2], marker.entryLength) || !ParseCount(parts[3], lines) || (parts[4].size() != 16 && !IsHashText(parts[4])))
    return false;
  marker.inJournal = true;
  marker.endLine = "END\t" + std::string(parts[3]) + "\t" + std::string(parts[4]) + "\n";
  return true;
}

// The first bytes of a marker file (its lines, or the start of an earlier
// version's entry).
JournalError ReadMarkerHead(const char* path, std::string& head) {
  int fd = -1;
  if (auto e = OpenFile(path, O_RDONLY | O_CLOEXEC, fd)) return e;
  head.assign(4096, '\0');
  size_t n = 0;
  const Failure read = ReadAt(fd, head.data(), head.size(), 0, n, path);
  (void)CloseFile(fd);
  if (read) return read;
  head.resize(n);
  return {};
}

}  // namespace

JournalError ReadPending(PendingMarker& marker, bool& whole) {
  marker = PendingMarker{};
  whole = false;
  std::string head;
  if (auto e = ReadMarkerHead(PendingPath, head)) return e;
  const size_t lf = head.find('\n');
  if (lf == std::string::npos || !ParsePendingLine(std::string_view(head).substr(0, lf), marker)) return {};
  const size_t second = head.find('\n', lf + 1);
  JournalReader reader;
  if (head.compare(lf + 1, 8, "JOURNAL\t") == 0) {
    if (second == std::string::npos ||
        !ParseJournalLine(std::string_view(head).substr(lf + 1, second - lf - 1), marker))
      return {};
    // The entry in the journal, read with the END line it still lacks.
    if (auto e = reader.Open(JournalPath, marker.entryOffset)) return e;
    reader.EndAt(marker.entryOffset + marker.entryLength, marker.endLine);
  } else {
    marker.entryOffset = static_cast<int64_t>(lf) + 1;
    if (auto e = reader.Open(PendingPath, marker.entryOffset)) return e;
  }
  ReadStatus status = reader.Next(marker.entry, [](const JournalAuthor&) {});
  if (status == ReadStatus::Failed) return reader.Error();
  if (status != ReadStatus::Entry) return {};
  JournalEntry after;
  whole = reader.Next(after) == ReadStatus::End;
  if (reader.Error()) return reader.Error();
  return {};
}

namespace {

// Cuts the journal back to where the marker's operation found it, appends
// the marker's entry (when withEntry) and extra, syncs, and removes the marker.
JournalError CloseMarker(const PendingMarker& marker, bool withEntry, const JournalEntry* note) {
  int fd = -1;
  bool created = false;
  if (auto e = OpenJournal(fd, created)) return e;
  auto fail = [&](Failure failure) {
    (void)CloseFile(fd);
    return failure;
  };
  struct stat st;
  if (auto e = StatOpenFile(fd, st, JournalPath)) return fail(e);
  // What an earlier, interrupted settling appended goes again: the entry is
  // journalled once. An entry already in the journal stays, up to its END.
  const bool entryInPlace = withEntry && marker.inJournal;
  const int64_t keep = entryInPlace ? marker.entryOffset + marker.entryLength : marker.journalSize;
  if (entryInPlace && st.st_size < keep) return fail({ErrorNumberFor(EIO), JournalPath, "entry"});  // read whole just before
  if (st.st_size > keep)
    if (auto e = TruncateFile(fd, keep, JournalPath)) return fail(e);
  if (entryInPlace) {
    if (auto e = WriteAll(fd, marker.endLine, JournalPath)) return fail(e);
  } else {
    std::string lead;
    if (auto e = Lead(fd, lead)) return fail(e);
    if (auto e = WriteAll(fd, lead, JournalPath)) return fail(e);
  }

  // An earlier version's marker holds the entry itself: copied in.
  const bool copy = withEntry && !marker.inJournal;
  int in = -1;
  if (copy)
    if (auto e = OpenFile(PendingPath, O_RDONLY | O_CLOEXEC, in)) return fail(e);
  std::string block(copy ? 64 * 1024 : 0, '\0');
  int64_t at = marker.entryOffset;
  while (copy) {
    size_t n = 0;
    if (auto e = ReadAt(in, block.data(), block.size(), at, n, PendingPath)) {
      (void)CloseFile(in);
      return fail(e);
    }
    if (n == 0) break;
    at += static_cast<int64_t>(n);
    if (auto e = WriteAll(fd, std::string_view(block.data(), n), JournalPath)) {
      (void)CloseFile(in);
      return fail(e);
    }
  }
  if (in >= 0) (void)CloseFile(in);
  if (note != nullptr) {
    // The note links to what now ends the journal.
    if (auto e = StatOpenFile(fd, st, JournalPath)) return fail(e);
    std::string chain;
    if (auto e = ChainLink(JournalPath, st.st_size, "", chain)) return fail(e);
    if (auto e = WriteAll(fd, ChainedEntryText(*note, chain), JournalPath)) return fail(e);
  }
  if (auto e = SyncAndClose(fd, JournalPath)) return e;
  if (created)
    if (auto e = SyncDirectory(JournalDirectory)) return e;
  if (auto e = RemoveIfPresent(PendingPath)) return e;
  return SyncDirectory(JournalDirectory);
}

}  // namespace

JournalError SettlePending(const PendingMarker& marker, const JournalEntry* note) {
  return CloseMarker(marker, true, note);
}

JournalError DropPending(const PendingMarker& marker, const JournalEntry* note) {
  return CloseMarker(marker, false, note);
}

JournalError CutBackUnfinishedEntry() {
  std::string head;
  if (auto e = ReadMarkerHead(PendingTempPath, head)) return e;
  PendingMarker marker;
  const size_t lf = head.find('\n');
  // A first line not whole was never synced: no byte of the entry followed it.
  if (lf == std::string::npos || !ParsePendingLine(std::string_view(head).substr(0, lf), marker)) return {};
  int fd = -1;
  if (auto e = OpenFile(JournalPath, O_WRONLY | O_CLOEXEC, fd)) return errno == ENOENT ? JournalError{} : e;
  struct stat st;
  if (auto e = StatOpenFile(fd, st, JournalPath)) {
    (void)CloseFile(fd);
    return e;
  }
  if (st.st_size <= marker.journalSize) {
    (void)CloseFile(fd);
    return {};
  }
  if (auto e = TruncateFile(fd, marker.journalSize, JournalPath)) {
    (void)CloseFile(fd);
    return e;
  }
  return SyncAndClose(fd, JournalPath);
}
