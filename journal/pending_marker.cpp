#include "journal/pending_marker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/dos_error.h"
#include "journal/entry_reader.h"
#include "journal/journal_file.h"
#include "journal/text_escape.h"
#include "records/content_digest.h"
#include "records/text_stream.h"

namespace {

JournalError CallFailure(int err, const std::string& path, const char* item) {
  return {ErrorNumberFor(err), path, item};
}

}  // namespace

bool PendingExists() {
  struct stat st;
  return ::lstat(PendingPath, &st) == 0;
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
      !ParseCount(parts[2], marker.entryLength) || !ParseCount(parts[3], lines) || !DigestKindOf(parts[4]))
    return false;
  marker.inJournal = true;
  marker.endLine = "END\t" + std::string(parts[3]) + "\t" + std::string(parts[4]) + "\n";
  return true;
}

// The first bytes of a marker file (its lines, or the start of an earlier
// version's entry).
JournalError ReadMarkerHead(const char* path, std::string& head) {
  int fd = Retried([&] { return ::open(path, O_RDONLY | O_CLOEXEC); });
  if (fd < 0) return CallFailure(errno, path, "open");
  head.assign(4096, '\0');
  ssize_t n;
  do n = ::pread(fd, head.data(), head.size(), 0);
  while (n < 0 && errno == EINTR);
  int err = errno;
  ::close(fd);
  if (n < 0) return {err == EIO ? 30 : ErrorNumberFor(err), path, "read"};
  head.resize(static_cast<size_t>(n));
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
JournalError CloseMarker(const PendingMarker& marker, bool withEntry, std::string_view extra) {
  int fd = -1;
  bool created = false;
  if (auto e = OpenJournal(fd, created)) return e;
  auto fail = [&](int err, const char* path, const char* item) {
    ::close(fd);
    return CallFailure(err, path, item);
  };
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(errno, JournalPath, "stat");
  // What an earlier, interrupted settling appended goes again: the entry is
  // journalled once. An entry already in the journal stays, up to its END.
  const bool entryInPlace = withEntry && marker.inJournal;
  const int64_t keep = entryInPlace ? marker.entryOffset + marker.entryLength : marker.journalSize;
  if (entryInPlace && st.st_size < keep) return fail(EIO, JournalPath, "entry");  // read whole just before
  if (st.st_size > keep && ::ftruncate(fd, keep) != 0) return fail(errno, JournalPath, "truncate");
  if (entryInPlace) {
    if (!WriteAll(fd, marker.endLine)) return fail(errno, JournalPath, "write");
  } else {
    std::string lead;
    if (auto e = Lead(fd, lead)) {
      ::close(fd);
      return e;
    }
    if (!WriteAll(fd, lead)) return fail(errno, JournalPath, "write");
  }

  // An earlier version's marker holds the entry itself: copied in.
  const bool copy = withEntry && !marker.inJournal;
  int in = copy ? Retried([] { return ::open(PendingPath, O_RDONLY | O_CLOEXEC); }) : -1;
  if (copy && in < 0) return fail(errno, PendingPath, "open");
  std::string block(copy ? 64 * 1024 : 0, '\0');
  int64_t at = marker.entryOffset;
  while (copy) {
    ssize_t n;
    do n = ::pread(in, block.data(), block.size(), at);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      int err = errno;
      ::close(in);
      ::close(fd);
      return {err == EIO ? 30 : ErrorNumberFor(err), PendingPath, "read"};
    }
    if (n == 0) break;
    at += n;
    if (!WriteAll(fd, std::string_view(block.data(), static_cast<size_t>(n)))) {
      int err = errno;
      ::close(in);
      return fail(err, JournalPath, "write");
    }
  }
  if (in >= 0) ::close(in);
  if (!WriteAll(fd, extra)) return fail(errno, JournalPath, "write");
  if (auto e = SyncAndClose(fd, JournalPath)) return e;
  if (created)
    if (auto e = SyncDirectory(JournalDirectory)) return e;
  if (::unlink(PendingPath) != 0 && errno != ENOENT) return CallFailure(errno, PendingPath, "unlink");
  return SyncDirectory(JournalDirectory);
}

}  // namespace

JournalError SettlePending(const PendingMarker& marker, std::string_view extra) {
  return CloseMarker(marker, true, extra);
}

JournalError DropPending(const PendingMarker& marker, std::string_view note) {
  return CloseMarker(marker, false, note);
}

JournalError CutBackUnfinishedEntry() {
  std::string head;
  if (auto e = ReadMarkerHead(PendingTempPath, head)) return e;
  PendingMarker marker;
  const size_t lf = head.find('\n');
  // A first line not whole was never synced: no byte of the entry followed it.
  if (lf == std::string::npos || !ParsePendingLine(std::string_view(head).substr(0, lf), marker)) return {};
  int fd = Retried([] { return ::open(JournalPath, O_WRONLY | O_CLOEXEC); });
  if (fd < 0) return errno == ENOENT ? JournalError{} : CallFailure(errno, JournalPath, "open");
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return CallFailure(err, JournalPath, "stat");
  }
  if (st.st_size <= marker.journalSize) {
    ::close(fd);
    return {};
  }
  if (::ftruncate(fd, marker.journalSize) != 0) {
    int err = errno;
    ::close(fd);
    return CallFailure(err, JournalPath, "truncate");
  }
  return SyncAndClose(fd, JournalPath);
}
