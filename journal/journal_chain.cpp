#include "journal/journal_chain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/dos_error.h"
#include "journal/entry_hash.h"
#include "journal/entry_writer.h"
#include "journal/journal_file.h"

namespace {

JournalError ReadFailure(int err, const std::string& path) {
  return {err == EIO ? 30 : ErrorNumberFor(err), path, "read"};
}

// Reads up to size bytes at offset; the count read in got.
bool ReadAt(int fd, char* to, size_t size, int64_t offset, size_t& got) {
  got = 0;
  while (got < size) {
    ssize_t n = ::pread(fd, to + got, size - got, offset + static_cast<int64_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return true;
}

// The hash of the first size bytes of fd, then of lead.
JournalError HashOf(int fd, const std::string& path, int64_t size, std::string_view lead, std::string& hash) {
  EntryHash h;
  std::string block(64 * 1024, '\0');
  for (int64_t at = 0; at < size;) {
    size_t got = 0;
    const auto want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(block.size()), size - at));
    if (!ReadAt(fd, block.data(), want, at, got)) return ReadFailure(errno, path);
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
  char tail[96];
  const int64_t from = size > static_cast<int64_t>(sizeof tail) ? size - static_cast<int64_t>(sizeof tail) : 0;
  size_t got = 0;
  if (!ReadAt(fd, tail, static_cast<size_t>(size - from), from, got)) return ReadFailure(errno, path);
  std::string_view text(tail, got);
  if (text.empty() || text.back() != '\n') return {};
  text.remove_suffix(1);
  const size_t lf = text.rfind('\n');
  if (lf == std::string_view::npos && from != 0) return {};
  const std::string_view line = lf == std::string_view::npos ? text : text.substr(lf + 1);
  const auto parts = SplitTabs(line);
  int64_t lines = 0;
  if (parts.size() == 3 && parts[0] == "END" && ParseCount(parts[1], lines) && IsHashText(parts[2]))
    hash = parts[2];
  return {};
}

}  // namespace

JournalError PrefixHash(const std::string& path, int64_t size, std::string& hash) {
  int fd = Retried([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) {
    if (errno == ENOENT && size == 0) {
      hash = HashHex("");
      return {};
    }
    return {ErrorNumberFor(errno), path, "open"};
  }
  JournalError e = HashOf(fd, path, size, "", hash);
  ::close(fd);
  return e;
}

JournalError ChainLink(const std::string& path, int64_t size, std::string_view lead, std::string& chain) {
  if (size == 0) {
    chain = HashHex(lead);
    return {};
  }
  int fd = Retried([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) return {ErrorNumberFor(errno), path, "open"};
  JournalError e;
  chain.clear();
  if (lead.empty()) e = LastEndHash(fd, path, size, chain);
  if (!e && chain.empty()) e = HashOf(fd, path, size, lead, chain);
  ::close(fd);
  return e;
}

JournalError AppendEntry(const JournalEntry& entry) {
  int fd = -1;
  bool created = false;
  if (auto e = OpenJournal(fd, created)) return e;
  auto fail = [&](JournalError e) {
    ::close(fd);
    return e;
  };
  std::string all;
  if (auto e = Lead(fd, all)) return fail(e);
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail({ErrorNumberFor(errno), JournalPath, "stat"});
  std::string chain;
  if (auto e = ChainLink(JournalPath, st.st_size, all, chain)) return fail(e);
  all += ChainedEntryText(entry, chain);
  if (!WriteAll(fd, all)) return fail({ErrorNumberFor(errno), JournalPath, "write"});
  if (auto e = SyncAndClose(fd, JournalPath)) return e;
  if (created) return SyncDirectory(JournalDirectory);
  return {};
}
