#include "commands/record_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "commands/arguments.h"
#include "commands/output.h"
#include "records/content_digest.h"
#include "records/directory_search.h"
#include "records/record_layout.h"

RecordList ListRecords() {
  RecordList list;
  struct stat st;
  if (::stat(RecordsDirectory, &st) != 0) {
    if (errno != ENOENT) list.error = errno;
    return list;
  }
  if (!S_ISDIR(st.st_mode)) {
    list.error = ENOTDIR;
    return list;
  }
  list.directoryFound = true;
  // The search ends quietly when the directory cannot be read; opening it
  // here first tells that apart from an empty directory.
  if (::access(RecordsDirectory, R_OK | X_OK) != 0) {
    list.error = errno;
    return list;
  }
  DirectorySearch search;
  for (auto name = search.FindFirst(RecordsDirectory); name; name = search.FindNext()) {
    if (*name == TempFileName)
      list.staleTempFile = true;
    else
      list.names.push_back(std::move(*name));
  }
  std::sort(list.names.begin(), list.names.end());
  return list;
}

bool SameRecordName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

std::vector<std::string> RecordArguments(const std::vector<std::string>& words) {
  std::vector<std::string> names;
  std::vector<std::string> present;
  bool listed = false;
  for (const std::string& word : words) {
    std::string name = RecordArgument(word);
    struct stat st;
    if (::lstat(RecordPath(name).c_str(), &st) != 0) {
      if (!listed) {
        present = ListRecords().names;
        listed = true;
      }
      for (const std::string& other : present)
        if (SameRecordName(other, name)) {
          name = other;
          break;
        }
    }
    names.push_back(std::move(name));
  }
  return names;
}

std::string ShownRecordPath(std::string_view name) {
  return std::string(RecordsDirectory) + "/" + ShownFileName(name);
}

std::string FailureWords(int err) {
  switch (err) {
    case ENOENT:
      return "no such file";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EISDIR:
      return "is a directory";
    case ENOTDIR:
      return "is not a directory";
    case EIO:
      return "input/output error (the disk could not be read)";
    default: {
      std::string words = std::strerror(err);
      if (!words.empty()) words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
      return words;
    }
  }
}

// --- the lock ------------------------------------------------------------------

namespace {

// As long as a change waits for another one.
constexpr int LockWaitMs = 3000;
constexpr int LockPollMs = 20;

int64_t NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

RecordsReadLock::~RecordsReadLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool RecordsReadLock::Take(std::string& why) {
  int fd;
  do fd = ::open(LockFilePath, O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return true;  // no change ever ran here
    why = std::string(LockFilePath) + ": " + FailureWords(errno);
    return false;
  }
  const int64_t deadline = NowMs() + LockWaitMs;
  for (;;) {
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      why = std::string(LockFilePath) + ": " + FailureWords(errno);
      ::close(fd);
      return false;
    }
    if (NowMs() >= deadline) {
      why = "another program is changing the records and did not finish within 3 seconds; try again";
      ::close(fd);
      return false;
    }
    timespec pause{0, LockPollMs * 1000000L};
    nanosleep(&pause, nullptr);
  }
  fd_ = fd;
  return true;
}

namespace {
constexpr size_t ReadChunk = 64 * 1024;
}  // namespace

RecordWalk WalkRecordFile(const std::string& name, const std::function<void(const RecordHeader&)>& header,
                          const std::function<void(const RecordAuthor&)>& author, DigestKind digestKind) {
  const std::string path = RecordPath(name);
  int fd;
  // Not blocking: a pipe put where a record belongs must not hang the open.
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  auto unreadable = [](int err, std::string words) {
    RecordWalk walk;
    walk.readable = false;
    walk.readError = err;
    walk.findings.push_back({RecordFinding::Kind::Error, 0, std::move(words)});
    return walk;
  };
  if (fd < 0) {
    const int err = errno;
    return unreadable(err, err == ENOENT ? "no such record" : "cannot be read: " + FailureWords(err));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return unreadable(EACCES, "is not an ordinary file, so it is no record");
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // Every byte read goes into the digest, also those the walk does not
  // reach: the digest is of the whole file.
  ContentDigest digest(digestKind);
  auto source = [fd, &digest](std::string& buffer, int& error) {
    buffer.resize(ReadChunk);
    ssize_t n;
    do n = ::read(fd, buffer.data(), ReadChunk);
    while (n < 0 && errno == EINTR);
    if (n < 0) error = errno;
    if (n <= 0) {
      buffer.clear();
      return false;
    }
    buffer.resize(static_cast<size_t>(n));
    digest.Add(buffer);
    return true;
  };
  RecordBytes bytes(source);
  RecordWalk walk = WalkRecord(bytes, header, author);
  if (walk.readError == 0) {
    std::string rest;
    int error = 0;
    while (source(rest, error)) {
    }
    if (error == 0) walk.digest = digest.Hex();
  }
  ::close(fd);
  if (walk.readError != 0)
    walk.findings.insert(walk.findings.begin(),
                         {RecordFinding::Kind::Error, 0, "cannot be read: " + FailureWords(walk.readError)});
  return walk;
}
