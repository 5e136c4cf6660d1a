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
#include "journal/journal.h"

namespace {

constexpr const char* Format = "tvkplaty history summary 2";
constexpr int64_t TailBytes = 4096;
// The summary's digest of the journal's tail: the one its files have always
// held (4 KiB of bytes, so its speed does not matter).
constexpr DigestKind SummaryDigest = DigestKind::Fnv1a64;
constexpr size_t CopyChunk = 1 << 20;

int OpenRead(const std::string& path) { return Retried([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }); }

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
  bool ok = ::fstat(fd, &st) == 0 && st.st_size >= covered;
  const int64_t from = covered > TailBytes ? covered - TailBytes : 0;
  std::string bytes(static_cast<size_t>(covered - from), '\0');
  size_t got = 0;
  while (ok && got < bytes.size()) {
    const ssize_t n =
        Retried([&] { return static_cast<int>(::pread(fd, bytes.data() + got, bytes.size() - got, from + static_cast<int64_t>(got))); });
    if (n <= 0) ok = false;
    else got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (!ok) return false;
  ContentDigest digest(SummaryDigest);
  digest.Add(bytes);
  hex = digest.Hex();
  return true;
}

bool WriteAllTo(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = Retried([&] { return static_cast<int>(::write(fd, text.data(), text.size())); });
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

ListingSummary::ListingSummary(bool csv) {
  listingPath_ = std::string(JournalDirectory) + (csv ? "/history.csv" : "/history.table");
  atPath_ = listingPath_ + ".at";
}

ListingSummary::~ListingSummary() {
  Abandon();
  if (readFd_ >= 0) ::close(readFd_);
}

bool ListingSummary::Load() {
  loaded_ = false;
  if (readFd_ >= 0) ::close(readFd_);
  readFd_ = -1;
  FILE* at = std::fopen(atPath_.c_str(), "re");
  if (at == nullptr) return false;
  char format[64] = {}, digest[32] = {};
  long long bytes = -1, covered = -1, line = 0;
  unsigned long long inode = 0;
  long long seconds = 0, nanoseconds = 0;
  const bool parsed = std::fgets(format, sizeof format, at) != nullptr &&
                      std::string(format) == std::string(Format) + "\n" &&
                      std::fscanf(at, "%lld %lld %lld %31s %llu %lld.%lld", &bytes, &covered, &line, digest, &inode,
                                  &seconds, &nanoseconds) == 7;
  std::fclose(at);
  if (!parsed || bytes < 0 || covered < 0 || line < 1) return false;
  // The listing named: the very file (a new one may have replaced it since).
  readFd_ = OpenRead(listingPath_);
  struct stat st;
  if (readFd_ < 0 || ::fstat(readFd_, &st) != 0 || static_cast<unsigned long long>(st.st_ino) != inode ||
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
    const ssize_t n =
        Retried([&] { return static_cast<int>(::pread(fd, buffer.data(), buffer.size(), offset)); });
    if (n <= 0) {
      ok = false;
      break;
    }
    out.Write(std::string_view(buffer.data(), static_cast<size_t>(n)));
    offset += n;
  }
  return ok;
}

bool ListingSummary::ReadTo(const std::function<void(std::string_view)>& take) {
  if (!loaded_ || readFd_ < 0) return false;
  std::string buffer;
  for (int64_t offset = 0; offset < listingBytes_;) {
    buffer.resize(static_cast<size_t>(std::min<int64_t>(CopyChunk, listingBytes_ - offset)));
    const ssize_t n =
        Retried([&] { return static_cast<int>(::pread(readFd_, buffer.data(), buffer.size(), offset)); });
    if (n <= 0) return false;
    take(std::string_view(buffer.data(), static_cast<size_t>(n)));
    offset += n;
  }
  return true;
}

bool ListingSummary::BeginWriting() {
  Abandon();
  failed_ = false;
  lockFd_ = Retried([] { return ::open(JournalDirectory, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (lockFd_ < 0) return false;
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0 || ::access(JournalDirectory, W_OK) != 0) {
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
    fd_ = Retried([&] { return ::open(listingPath_.c_str(), O_WRONLY | O_CLOEXEC); });
    if (fd_ < 0 || ::ftruncate(fd_, listingBytes_) != 0 || ::lseek(fd_, listingBytes_, SEEK_SET) != listingBytes_) {
      Abandon();
      return false;
    }
    written_ = listingBytes_;
    newListing_ = false;
  } else {
    // A new listing under a temporary name; a reader of the old one keeps it.
    const std::string temp = listingPath_ + ".tmp";
    fd_ = Retried([&] { return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); });
    if (fd_ < 0) {
      Abandon();
      return false;
    }
    written_ = 0;
    newListing_ = true;
  }
  return true;
}

void ListingSummary::Add(std::string_view text) {
  if (fd_ < 0 || failed_) return;
  if (!WriteAllTo(fd_, text))
    failed_ = true;
  else
    written_ += static_cast<int64_t>(text.size());
}

void ListingSummary::Commit(int64_t covered, int64_t coveredLine) {
  if (fd_ < 0) return;
  std::string tail;
  struct stat st;
  if (failed_ || Retried([&] { return ::fdatasync(fd_); }) != 0 || ::fstat(fd_, &st) != 0 ||
      !TailDigest(covered, tail)) {
    Abandon();
    return;
  }
  // A new listing: the old .at goes first, so that it never names the new file.
  if (newListing_ && ((::unlink(atPath_.c_str()) != 0 && errno != ENOENT) ||
                      ::rename((listingPath_ + ".tmp").c_str(), listingPath_.c_str()) != 0)) {
    Abandon();
    return;
  }
  char text[240];
  std::snprintf(text, sizeof text, "%s\n%" PRId64 " %" PRId64 " %" PRId64 " %s %llu %lld.%09ld\n", Format, written_,
                covered, coveredLine, tail.c_str(), static_cast<unsigned long long>(st.st_ino),
                static_cast<long long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec));
  const std::string temp = atPath_ + ".tmp";
  const int at = Retried([&] { return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); });
  bool ok = at >= 0 && WriteAllTo(at, text) && Retried([&] { return ::fdatasync(at); }) == 0;
  if (at >= 0) ::close(at);
  ok = ok && ::rename(temp.c_str(), atPath_.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  newListing_ = false;
  Abandon();
}

void ListingSummary::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (newListing_) ::unlink((listingPath_ + ".tmp").c_str());
  newListing_ = false;
  if (lockFd_ >= 0) ::close(lockFd_);
  lockFd_ = -1;
}
