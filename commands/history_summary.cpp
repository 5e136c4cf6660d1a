#include "commands/history_summary.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "base/dos_error.h"
#include "records/content_digest.h"
#include "files/file_calls.h"
#include "files/file_io.h"
#include "journal/journal.h"

namespace {

constexpr const char* Format = "tvkplaty history summary 4";  // 3: CSV cells guarded; 4: an import one event
constexpr int64_t TailBytes = 4096;
// The summary's digest of the journal's tail: the one its files have always
// held (4 KiB of bytes, so its speed does not matter).
constexpr DigestKind SummaryDigest = DigestKind::Fnv1a64;
constexpr size_t CopyChunk = 1 << 20;
constexpr int64_t WriteBackBytes = 8 << 20;

int OpenRead(const std::string& path) {
  int fd = -1;
  (void)OpenFile(path, O_RDONLY | O_CLOEXEC, fd);
  return fd;
}

// The digest of the journal's bytes [covered - 4 KiB, covered); false when
// the journal is shorter or cannot be read.
bool TailDigest(int64_t covered, std::string& hex) {
  const int fd = OpenRead(JournalPath);
  if (fd < 0) {
    if (errno != ENOENT || covered != 0) return false;
    hex = ContentDigest(SummaryDigest).Hex();
    return true;
  }
  struct stat st;
  bool ok = !StatOpenFile(fd, st, JournalPath) && st.st_size >= covered;
  const int64_t from = covered > TailBytes ? covered - TailBytes : 0;
  std::string bytes(static_cast<size_t>(covered - from), '\0');
  size_t got = 0;
  while (ok && got < bytes.size()) {
    size_t n = 0;
    if (ReadAt(fd, bytes.data() + got, bytes.size() - got, from + static_cast<int64_t>(got), n, JournalPath) || n == 0)
      ok = false;
    else
      got += n;
  }
  (void)CloseFile(fd);
  if (!ok) return false;
  ContentDigest digest(SummaryDigest);
  digest.Add(bytes);
  hex = digest.Hex();
  return true;
}

bool WriteAllTo(int fd, std::string_view text) { return !WriteAll(fd, text, {}); }

}  // namespace

ListingSummary::ListingSummary(bool csv) {
  listingPath_ = std::string(JournalDirectory) + (csv ? "/history.csv" : "/history.table");
  atPath_ = listingPath_ + ".at";
}

ListingSummary::~ListingSummary() {
  Abandon();
  if (readFd_ >= 0) (void)CloseFile(readFd_);
}

bool ListingSummary::Load() {
  loaded_ = false;
  if (readFd_ >= 0) (void)CloseFile(readFd_);
  readFd_ = -1;
  // The note is one short file: its format line, then the figures.
  int atFd = -1;
  if (OpenFile(atPath_, O_RDONLY | O_CLOEXEC, atFd)) return false;
  char note[256] = {};
  size_t noteSize = 0;
  const Failure readNote = ReadSome(atFd, note, sizeof note - 1, noteSize, atPath_);
  (void)CloseFile(atFd, atPath_);
  if (readNote) return false;
  const std::string_view text(note, noteSize);
  const std::string formatLine = std::string(Format) + "\n";
  char digest[32] = {};
  long long bytes = -1, covered = -1, line = 0;
  unsigned long long inode = 0;
  long long seconds = 0, nanoseconds = 0;
  const bool parsed = text.substr(0, formatLine.size()) == formatLine &&
                      std::sscanf(note + formatLine.size(), "%lld %lld %lld %31s %llu %lld.%lld", &bytes, &covered,
                                  &line, digest, &inode, &seconds, &nanoseconds) == 7;
  if (!parsed || bytes < 0 || covered < 0 || line < 1) return false;
  // The listing named: the very file (a new one may have replaced it since).
  readFd_ = OpenRead(listingPath_);
  struct stat st;
  if (readFd_ < 0 || StatOpenFile(readFd_, st, listingPath_) || static_cast<unsigned long long>(st.st_ino) != inode ||
      st.st_size < bytes || st.st_mtim.tv_sec != seconds || st.st_mtim.tv_nsec != nanoseconds)
    return false;
  std::string tail;
  if (!TailDigest(covered, tail) || tail != digest) return false;
  listingBytes_ = bytes;
  covered_ = covered;
  coveredLine_ = line;
  inode_ = inode;
  loaded_ = true;
  return true;
}

bool ListingSummary::CopyTo(Output& out) {
  if (!loaded_ || readFd_ < 0) return false;
  const int fd = readFd_;
  out.Flush();
  off_t offset = 0;
  bool ok = true;
  // Straight from file to file where the kernel can; else through a buffer.
  if (out.Descriptor() >= 0 && out.Error() == 0) {
    while (offset < listingBytes_) {
      const ssize_t n = ::sendfile(out.Descriptor(), fd, &offset, static_cast<size_t>(listingBytes_ - offset));
      if (n > 0) continue;
      if (n < 0 && errno == EINTR) continue;
      break;  // not possible for this output (or a failure the buffered write below meets again)
    }
  }
  std::string buffer;
  while (ok && offset < listingBytes_) {
    buffer.resize(static_cast<size_t>(std::min<int64_t>(CopyChunk, listingBytes_ - offset)));
    size_t n = 0;
    if (ReadAt(fd, buffer.data(), buffer.size(), offset, n, listingPath_) || n == 0) {
      ok = false;
      break;
    }
    out.Write(std::string_view(buffer.data(), n));
    offset += static_cast<off_t>(n);
  }
  return ok;
}

bool ListingSummary::ReadTo(const std::function<void(std::string_view)>& take) {
  if (!loaded_ || readFd_ < 0) return false;
  std::string buffer;
  for (int64_t offset = 0; offset < listingBytes_;) {
    buffer.resize(static_cast<size_t>(std::min<int64_t>(CopyChunk, listingBytes_ - offset)));
    size_t n = 0;
    if (ReadAt(readFd_, buffer.data(), buffer.size(), offset, n, listingPath_) || n == 0) return false;
    take(std::string_view(buffer.data(), n));
    offset += static_cast<int64_t>(n);
  }
  return true;
}

bool ListingSummary::BeginWriting() {
  Abandon();
  failed_ = false;
  if (OpenFile(JournalDirectory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, lockFd_)) return false;
  if (LockFile(lockFd_, LOCK_EX | LOCK_NB, JournalDirectory) || CheckAccess(JournalDirectory, W_OK)) {
    Abandon();
    return false;
  }
  // What was loaded must still be the summary now that no other program
  // writes it; else that one was quicker, and this one leaves it alone.
  const bool wasLoaded = loaded_;
  const int64_t bytes = listingBytes_, covered = covered_;
  const uint64_t inode = inode_;
  if (Load() != wasLoaded || (wasLoaded && (bytes != listingBytes_ || covered != covered_ || inode != inode_))) {
    Abandon();
    return false;
  }
  if (loaded_) {
    // An extension: the bytes counted stay as they are, for every reader.
    if (OpenFile(listingPath_, O_WRONLY | O_CLOEXEC, fd_) || TruncateFile(fd_, listingBytes_, listingPath_) || ::lseek(fd_, listingBytes_, SEEK_SET) != listingBytes_) {
      Abandon();
      return false;
    }
    written_ = writeBack_ = listingBytes_;
    newListing_ = false;
  } else {
    // A new listing under a temporary name; a reader of the old one keeps it.
    const std::string temp = listingPath_ + ".tmp";
    if (OpenFile(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, fd_, "create", 0666)) {
      Abandon();
      return false;
    }
    written_ = writeBack_ = 0;
    newListing_ = true;
  }
  return true;
}

void ListingSummary::Add(std::string_view text) {
  if (fd_ < 0 || failed_) return;
  if (!WriteAllTo(fd_, text)) {
    failed_ = true;
    return;
  }
  written_ += static_cast<int64_t>(text.size());
  // The disk is set to writing what came so far, so that the sync of Commit
  // finds little left to wait for (a hint: whatever it says, Commit syncs).
  if (written_ - writeBack_ >= WriteBackBytes) {
    (void)::sync_file_range(fd_, writeBack_, written_ - writeBack_, SYNC_FILE_RANGE_WRITE);
    writeBack_ = written_;
  }
}

void ListingSummary::Commit(int64_t covered, int64_t coveredLine) {
  if (fd_ < 0) return;
  std::string tail;
  struct stat st;
  if (failed_ || SyncFileData(fd_, listingPath_) || StatOpenFile(fd_, st, listingPath_) ||
      !TailDigest(covered, tail)) {
    Abandon();
    return;
  }
  // A new listing: the old .at goes first, so that it never names the new file.
  if (newListing_ && (RemoveIfPresent(atPath_) || RenameFile(listingPath_ + ".tmp", listingPath_))) {
    Abandon();
    return;
  }
  char text[240];
  std::snprintf(text, sizeof text, "%s\n%" PRId64 " %" PRId64 " %" PRId64 " %s %llu %lld.%09ld\n", Format, written_,
                covered, coveredLine, tail.c_str(), static_cast<unsigned long long>(st.st_ino),
                static_cast<long long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec));
  const std::string temp = atPath_ + ".tmp";
  int at = -1;
  (void)OpenFile(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, at, "create", 0666);
  bool ok = at >= 0 && WriteAllTo(at, text) && !SyncFileData(at, temp);
  if (at >= 0) (void)CloseFile(at);
  ok = ok && !RenameFile(temp, atPath_);
  if (!ok) (void)RemoveFile(temp);
  newListing_ = false;
  Abandon();
}

void ListingSummary::Abandon() {
  if (fd_ >= 0) (void)CloseFile(fd_);
  fd_ = -1;
  if (newListing_) (void)RemoveFile(listingPath_ + ".tmp");
  newListing_ = false;
  if (lockFd_ >= 0) (void)CloseFile(lockFd_, JournalDirectory);
  lockFd_ = -1;
}
