#include "journal/journal_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/dos_error.h"
#include "records/text_stream.h"

namespace {

constexpr std::string_view JournalHeader =
    "# tvkplaty journal, format 1: entries BEGIN..END, fields separated by TAB (see the manual)\n";

JournalError CallFailure(int err, const std::string& path, const char* item) {
  return {ErrorNumberFor(err), path, item};
}

// A directory the program may write into: it exists as a directory and has
// the owner's write permission, which the program honours for root too, like
// the read-only mark of a file.
JournalError CheckWritableDirectory(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return CallFailure(errno, dir, "directory");
  if (!S_ISDIR(st.st_mode)) return {3, dir, "directory"};
  if ((st.st_mode & S_IWUSR) == 0) return {5, dir, "directory"};
  return {};
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

JournalError OpenJournal(int& fd, bool& created) {
  if (auto e = EnsureDirectory(JournalDirectory)) return e;
  created = false;
  // Open for reading too where the journal allows it: Lead looks at its last byte.
  fd = Retried([] { return ::open(JournalPath, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
  if (fd >= 0) {
    created = true;
    return {};
  }
  if (errno != EEXIST) return CallFailure(errno, JournalPath, "open");
  if (HasReadOnlyMark(JournalPath)) return {5, JournalPath, "open"};
  fd = Retried([] { return ::open(JournalPath, O_RDWR | O_APPEND | O_CLOEXEC); });
  if (fd < 0 && errno == EACCES) fd = Retried([] { return ::open(JournalPath, O_WRONLY | O_APPEND | O_CLOEXEC); });
  if (fd < 0) return CallFailure(errno, JournalPath, "open");
  return {};
}

// What must come before new bytes at the journal's end: the header comment

JournalError Lead(int fd, std::string& lead) {
  lead.clear();
  struct stat st;
  if (::fstat(fd, &st) != 0) return CallFailure(errno, JournalPath, "stat");
  if (st.st_size == 0) {
    lead = JournalHeader;
    return {};
  }
  char last = 0;
  ssize_t n = ::pread(fd, &last, 1, st.st_size - 1);
  if (n < 0) {
    // The journal is open for writing only: look with a second descriptor.
    int rfd = Retried([] { return ::open(JournalPath, O_RDONLY | O_CLOEXEC); });
    if (rfd < 0) return CallFailure(errno, JournalPath, "open");
    n = ::pread(rfd, &last, 1, st.st_size - 1);
    int err = errno;
    ::close(rfd);
    if (n < 0) return {err == EIO ? 30 : ErrorNumberFor(err), JournalPath, "read"};
  }
  if (n == 1 && last != '\n') lead = "\n";
  return {};
}

JournalError SyncAndClose(int fd, const std::string& path) {
  if (Retried([&] { return ::fsync(fd); }) != 0) {
    int err = errno;
    ::close(fd);
    return CallFailure(err, path, "sync");
  }
  if (::close(fd) != 0) return CallFailure(errno, path, "close");
  return {};
}

JournalError SyncDirectory(const std::string& dir) {
  int fd = Retried([&] { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return CallFailure(errno, dir, "open");
  // EINVAL: a file system that has nothing to sync for a directory.
  if (Retried([&] { return ::fsync(fd); }) != 0 && errno != EINVAL) {
    int err = errno;
    ::close(fd);
    return CallFailure(err, dir, "sync");
  }
  ::close(fd);
  return {};
}

JournalError EnsureDirectory(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return CheckWritableDirectory(dir);
  if (errno != ENOENT) return CallFailure(errno, dir, "directory");
  const std::string parent = ParentOf(dir);
  if (parent != std::string(dir) && parent != "." && parent != "/" && dir != JournalDirectory) {
    if (auto e = EnsureDirectory(parent)) return e;
  } else if (auto e = CheckWritableDirectory(parent)) {
    return e;
  }
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return CallFailure(errno, dir, "mkdir");
  if (auto e = SyncDirectory(dir)) return e;
  return SyncDirectory(parent);
}

JournalError AppendToJournal(std::string_view bytes) {
  int fd = -1;
  bool created = false;
  if (auto e = OpenJournal(fd, created)) return e;
  std::string lead;
  if (auto e = Lead(fd, lead)) {
    ::close(fd);
    return e;
  }
  std::string all = lead;
  all += bytes;
  if (!WriteAll(fd, all)) {
    int err = errno;
    ::close(fd);
    return CallFailure(err, JournalPath, "write");
  }
  if (auto e = SyncAndClose(fd, JournalPath)) return e;
  if (created) return SyncDirectory(JournalDirectory);
  return {};
}

JournalError CheckJournalWritable(bool withStatements) {
  for (const char* path : {JournalDirectory, JournalPath, withStatements ? StatementsDirectory : ""}) {
    struct stat st;
    if (*path == '\0' || ::stat(path, &st) != 0) continue;
    if (HasReadOnlyMark(path)) return {5, path, "open"};
    if (::access(path, W_OK) != 0) return CallFailure(errno, path, "open");
  }
  return {};
}
