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
#include "journal/statement_archive.h"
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
JournalError CloseMarker(const PendingMarker& marker, bool withEntry, const JournalEntry* note, bool syncRemoval) {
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
  if (!syncRemoval) return {};
  return SyncDirectory(JournalDirectory);
}

}  // namespace

JournalError SettlePending(const PendingMarker& marker, const JournalEntry* note) {
  return CloseMarker(marker, true, note, true);
}

JournalError SettleOwnPending(const PendingMarker& marker) { return CloseMarker(marker, true, nullptr, false); }

JournalError DropPending(const PendingMarker& marker, const JournalEntry* note) {
  return CloseMarker(marker, false, note, true);
}

JournalError EntryStandsComplete(const PendingMarker& marker, bool& complete) {
  complete = false;
  if (!marker.inJournal || marker.endLine.empty()) return {};
  int fd = -1;
  if (auto e = OpenFile(JournalPath, O_RDONLY | O_CLOEXEC, fd)) return errno == ENOENT ? JournalError{} : e;
  // The END line it names, where the entry it names ends. ReadPending found
  // the entry's bytes before it whole, with the check that line holds.
  std::string end(marker.endLine.size(), '\0');
  size_t got = 0;
  const Failure read = ReadAt(fd, end.data(), end.size(), marker.entryOffset + marker.entryLength, got, JournalPath);
  (void)CloseFile(fd);
  if (read) return read;
  end.resize(got);
  complete = end == marker.endLine;
  return {};
}

namespace {

// Whether line is a whole END line: "END <lines> <check>".
bool IsEndLine(std::string_view line) {
  const auto parts = SplitTabs(line);
  int64_t lines = 0;
  return parts.size() == 3 && parts[0] == "END" && ParseCount(parts[1], lines) &&
         (parts[2].size() == 16 || IsHashText(parts[2]));
}

// The journal's last line (without its LF) when the journal ends with one,
// found within its last bytes (longer than any END line).
JournalError LastLine(int fd, int64_t size, std::string& line, bool& ends) {
  return LastLineOf(fd, JournalPath, size, 512, line, ends);
}

// The entry whose BEGIN line starts at begin, read to its last whole line
// before an END line or a line cut short: whole when that line is its
// digest after, which every change that lets the record decide writes last,
// just before the sync that precedes its commit point. marker then names it
// with the END line its bytes give.
JournalError ReadUnfinished(PendingMarker& marker, int64_t begin, bool& whole) {
  whole = false;
  int fd = -1;
  if (auto e = OpenFile(JournalPath, O_RDONLY | O_CLOEXEC, fd)) return e;
  EntryHash check;
  int64_t lines = 0, bodyEnd = begin, at = begin;
  std::string carry, block(1 << 20, '\0'), last;
  bool stop = false;
  while (!stop) {
    size_t got = 0;
    if (auto e = ReadAt(fd, block.data(), block.size(), at, got, JournalPath)) {
      (void)CloseFile(fd);
      return e;
    }
    if (got == 0) break;
    at += static_cast<int64_t>(got);
    carry.append(block.data(), got);
    size_t from = 0;
    for (size_t lf; (lf = carry.find('\n', from)) != std::string::npos; from = lf + 1) {
      const std::string_view line = std::string_view(carry).substr(from, lf - from);
      if (line.rfind("END\t", 0) == 0 || (lines > 0 && line.rfind("BEGIN\t", 0) == 0)) {
        stop = true;
        break;
      }
      check.Add(std::string_view(carry).substr(from, lf + 1 - from));
      ++lines;
      bodyEnd += static_cast<int64_t>(lf + 1 - from);
      last.assign(line.substr(0, line.find('\t')));
    }
    carry.erase(0, from);
  }
  (void)CloseFile(fd);
  if (last != "digest-after") return {};
  marker.inJournal = true;
  marker.entryOffset = begin;
  marker.entryLength = bodyEnd - begin;
  marker.endLine = "END\t" + std::to_string(lines) + "\t" + check.Hex() + "\n";
  JournalReader reader;
  if (auto e = reader.Open(JournalPath, begin)) return e;
  reader.EndAt(bodyEnd, marker.endLine);
  const ReadStatus status = reader.Next(marker.entry, [](const JournalAuthor&) {});
  if (status == ReadStatus::Failed) return reader.Error();
  if (status != ReadStatus::Entry) return {};
  JournalEntry after;
  whole = reader.Next(after) == ReadStatus::End;
  if (reader.Error()) return reader.Error();
  if (!marker.entry.Field("statement").empty()) marker.statementTemp = StatementTempPath;
  return {};
}

}  // namespace

bool JournalTailWhole() {
  int fd = -1;
  if (OpenFile(JournalPath, O_RDONLY | O_CLOEXEC, fd)) return errno == ENOENT;
  struct stat st;
  std::string line;
  bool ends = false;
  const bool read = !StatOpenFile(fd, st, JournalPath) && (st.st_size == 0 || !LastLine(fd, st.st_size, line, ends));
  (void)CloseFile(fd);
  if (!read) return false;  // a failure to tell goes to the settling, which reports it
  // The header (a comment) or an entry's END line ends the journal.
  return st.st_size == 0 || (ends && ((!line.empty() && line[0] == '#') || IsEndLine(line)));
}

JournalError FindUnfinishedEntry(PendingMarker& marker, bool& found, bool& whole) {
  marker = PendingMarker{};
  found = whole = false;
  if (JournalTailWhole()) return {};
  int fd = -1;
  if (auto e = OpenFile(JournalPath, O_RDONLY | O_CLOEXEC, fd)) return errno == ENOENT ? JournalError{} : e;
  auto fail = [&](JournalError e) {
    (void)CloseFile(fd);
    return e;
  };
  struct stat st;
  if (auto e = StatOpenFile(fd, st, JournalPath)) return fail(e);
  // Back from the end, a block at a time, to the last BEGIN line or the last
  // whole END line, whichever comes last: field values are escaped, so a
  // line starts with either only where the program wrote one. The bytes
  // after the line a block begins inside come from the block read before.
  constexpr size_t Block = 64 * 1024, Ahead = 128;
  std::string block;
  std::string later;  // the first bytes after the block
  int64_t tail = -1;  // where the unfinished bytes begin
  int64_t begin = -1; // where its entry's BEGIN line begins, if it has one
  for (int64_t end = st.st_size; end > 0 && tail < 0;) {
    const int64_t from = end > static_cast<int64_t>(Block) ? end - static_cast<int64_t>(Block) : 0;
    block.assign(static_cast<size_t>(end - from), '\0');
    size_t got = 0;
    if (auto e = ReadAt(fd, block.data(), block.size(), from, got, JournalPath)) return fail(e);
    if (got != block.size()) return fail({ErrorNumberFor(EIO), JournalPath, "read"});  // shorter than a moment ago
    const size_t own = block.size();
    block += later;
    // Every line that starts in this block, the last first.
    for (size_t i = own; i-- > 0 || from == 0;) {
      const bool fileStart = i == static_cast<size_t>(-1);
      if (!fileStart && block[i] != '\n') continue;
      const size_t at = fileStart ? 0 : i + 1;
      const std::string_view rest = std::string_view(block).substr(at);
      const size_t lf = rest.find('\n');
      if (rest.rfind("BEGIN\t", 0) == 0) {
        begin = from + static_cast<int64_t>(at);
      } else if (lf != std::string_view::npos && rest.rfind("END\t", 0) == 0 && IsEndLine(rest.substr(0, lf))) {
        tail = from + static_cast<int64_t>(at + lf + 1);
        break;
      }
      if (fileStart) {
        tail = 0;
        break;
      }
    }
    later = block.substr(0, std::min(Ahead, block.size()));
    end = from;
    if (from == 0 && tail < 0) tail = 0;
  }
  (void)CloseFile(fd);
  found = true;
  // What to cut back to: the tail's start, before the header of a journal
  // that held nothing else, or the size pending.tmp names when only the LF
  // or header written before the entry lies between.
  marker.journalSize = tail;
  if (begin >= 0) {
    PendingMarker unfinished;
    std::string head;
    if (!ReadMarkerHead(PendingTempPath, head)) {
      const size_t lf = head.find('\n');
      if (lf != std::string::npos && ParsePendingLine(std::string_view(head).substr(0, lf), unfinished) &&
          unfinished.journalSize >= tail && unfinished.journalSize <= begin)
        marker.journalSize = unfinished.journalSize;
    }
  }
  if (begin < 0) return {};
  return ReadUnfinished(marker, begin, whole);
}

JournalError CutJournalBack(int64_t size) {
  int fd = -1;
  if (auto e = OpenFile(JournalPath, O_WRONLY | O_CLOEXEC, fd)) return errno == ENOENT ? JournalError{} : e;
  struct stat st;
  if (auto e = StatOpenFile(fd, st, JournalPath)) {
    (void)CloseFile(fd);
    return e;
  }
  if (st.st_size <= size) {
    (void)CloseFile(fd);
    return {};
  }
  if (auto e = TruncateFile(fd, size, JournalPath)) {
    (void)CloseFile(fd);
    return e;
  }
  return SyncAndClose(fd, JournalPath);
}
