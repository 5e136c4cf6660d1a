/*
 * Works out what a new journal entry links to, and appends the entry with that link. AppendEntry
 * gathers the bytes due before the entry, has ChainLink hash what precedes it, then writes lead
 * and entry together. ChainLink first tries the check in the journal's last END line, which needs
 * only a short read at the end, and hashes the whole prefix when that yields nothing.
 */
#include "journal/journal_chain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "files/file_calls.h"
#include "files/file_io.h"
#include "journal/entry_hash.h"
#include "journal/entry_writer.h"
#include "journal/journal_file.h"

namespace {

// Reads size bytes at offset, or as many as the file has there (got).
JournalError ReadFully(int fd, char* to, size_t size, int64_t offset, size_t& got, const std::string& path) {
  got = 0;
  // ReadAt may return fewer bytes than asked, so this repeats until size is reached or a read of 0
  // marks the end of the file.
  while (got < size) {
    size_t n = 0;
    if (auto e = ReadAt(fd, to + got, size - got, offset + static_cast<int64_t>(got), n, path)) return e;
    if (n == 0) break;
    got += n;
  }
  return {};
}

// The hash of the first size bytes of fd, then of lead.
JournalError HashOf(int fd, const std::string& path, int64_t size, std::string_view lead, std::string& hash) {
  EntryHash h;
  std::string block(64 * 1024, '\0');
  for (int64_t at = 0; at < size;) {
    size_t got = 0;
    const auto want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(block.size()), size - at));
    if (auto e = ReadFully(fd, block.data(), want, at, got, path)) return e;
    if (got == 0) return {30, path, "read"};  // shorter than it was a moment ago
    h.Add(std::string_view(block.data(), got));
    at += static_cast<int64_t>(got);
  }
  h.Add(lead);
  hash = h.Hex();
  return {};
}

// The hash an END line ending at size holds, or empty.
JournalError LastEndHash(int fd, const std::string& path, int64_t size, std::string& hash) {
  hash.clear();
  // "END", a count of at most 18 digits and 64 hex digits, with their TABs and LF.
  std::string line;
  bool ends = false;
  // The longest such line takes 3 + 1 + 18 + 1 + 64 + 1 = 88 bytes, so 96 also covers the LF
  // before it, which LastLineOf needs to find the line's start.
  if (auto e = LastLineOf(fd, path, size, 96, line, ends)) return e;
  const auto parts = SplitTabs(line);
  int64_t lines = 0;
  if (ends && parts.size() == 3 && parts[0] == "END" && ParseCount(parts[1], lines) && IsHashText(parts[2]))
    hash = parts[2];
  return {};
}

}  // namespace

JournalError LastLineOf(int fd, const std::string& path, int64_t size, size_t within, std::string& line, bool& ends) {
  line.clear();
  ends = false;
  std::string tail(within, '\0');
  // With within 96, a size of 1000 reads from 904, a size of 50 from 0.
  const int64_t from = size > static_cast<int64_t>(within) ? size - static_cast<int64_t>(within) : 0;
  size_t got = 0;
  if (auto e = ReadFully(fd, tail.data(), static_cast<size_t>(size - from), from, got, path)) return e;
  std::string_view text(tail.data(), got);
  if (text.empty() || text.back() != '\n') return {};
  text.remove_suffix(1);
  const size_t lf = text.rfind('\n');
  if (lf == std::string_view::npos && from != 0) return {};  // longer than within
  ends = true;
  line = lf == std::string_view::npos ? text : text.substr(lf + 1);
  return {};
}

JournalError PrefixHash(const std::string& path, int64_t size, std::string& hash) {
  // An empty prefix is answered without opening path.
  if (size == 0) {
    hash = HashHex("");
    return {};
  }
  int fd = -1;
  if (auto e = OpenFile(path, O_RDONLY | O_CLOEXEC, fd)) return e;
  JournalError e = HashOf(fd, path, size, "", hash);
  (void)CloseFile(fd);
  return e;
}

JournalError ChainLink(const std::string& path, int64_t size, std::string_view lead, std::string& chain) {
  if (size == 0) {
    chain = HashHex(lead);
    return {};
  }
  int fd = -1;
  if (auto e = OpenFile(path, O_RDONLY | O_CLOEXEC, fd)) return e;
  JournalError e;
  chain.clear();
  // A lead would stand between the END line and the new entry, so that line's check can serve only
  // when lead is empty.
  if (lead.empty()) e = LastEndHash(fd, path, size, chain);
  // An empty chain without an error means no usable END line was found.
  if (!e && chain.empty()) e = HashOf(fd, path, size, lead, chain);
  (void)CloseFile(fd);
  return e;
}

JournalError AppendEntry(const JournalEntry& entry) {
  int fd = -1;
  bool created = false;
  if (auto e = OpenJournal(fd, created)) return e;
  auto fail = [&](JournalError e) {
    (void)CloseFile(fd);
    return e;
  };
  std::string all;
  if (auto e = Lead(fd, all)) return fail(e);
  struct stat st;
  if (auto e = StatOpenFile(fd, st, JournalPath)) return fail(e);
  std::string chain;
  // The chain must be taken while all holds just the lead, before the entry's own text joins it.
  if (auto e = ChainLink(JournalPath, st.st_size, all, chain)) return fail(e);
  all += ChainedEntryText(entry, chain);
  if (auto e = WriteAll(fd, all, JournalPath)) return fail(e);
  // SyncAndClose closes fd itself, so its error bypasses fail, which would close it again.
  if (auto e = SyncAndClose(fd, JournalPath)) return e;
  // A new file's name survives a crash only once its directory is synced too.
  if (created) return SyncDirectory(JournalDirectory);
  return {};
}
