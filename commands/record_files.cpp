/*
 * Turns what a user typed into record file names and reads those records whole, computing a digest
 * on the way. RecordArguments or NamedOrAllRecords yields the names, and WalkRecordFile then takes
 * them one at a time. Nothing here takes the lock by itself, so a caller who needs the listing and
 * the walks to agree holds a RecordsReadLock around them. The wrapped file calls are tested as
 * true for failure, with the reason left in errno.
 */
#include "commands/record_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "commands/arguments.h"
#include "commands/output.h"
#include "files/file_calls.h"
#include "files/file_io.h"
#include "records/content_digest.h"
#include "records/directory_search.h"
#include "records/record_layout.h"

RecordList ListRecords() {
  RecordList list;
  struct stat st;
  if (StatPath(RecordsDirectory, st)) {
    // A missing directory is not an error here: directoryFound stays false and error stays 0,
    // which NamedOrAllRecords words differently from a failed read.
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
  if (CheckAccess(RecordsDirectory, R_OK | X_OK)) {
    // directoryFound is already true at this point, so a caller must look at error as well before
    // trusting an empty list.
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

namespace {
// Only a-z change, whatever the locale; accented letters of the code page compare byte for byte.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

bool SameRecordName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

std::string RecordKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = Upper(c);
  return key;
}

UsageFault RecordArguments(const std::vector<std::string>& words, std::vector<std::string>& names) {
  names.clear();
  std::vector<std::string> present;
  bool listed = false;
  for (const std::string& word : words) {
    std::string name;
    if (UsageFault fault = RecordArgument(word, name)) {
      names.clear();
      return fault;
    }
    struct stat st;
    // A file spelled exactly as typed wins over one differing in case. With only ATLAS on disk,
    // "atlas" becomes "ATLAS"; with both there, "atlas" stays. The directory is listed at most
    // once, at the first word that needs it. A word matching nothing is kept as typed, and its
    // absence shows when the record is opened.
    if (LstatPath(RecordPath(name), st)) {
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
  return {};
}

namespace {
constexpr const char* NoDirectoryWords =
    "no records directory here (the program works on DISKY/ under the working directory)";
}  // namespace

Refusal RecordsDirectoryHere() {
  struct stat st;
  if (StatPath(RecordsDirectory, st))
    return {std::string(RecordsDirectory) + ": " + (errno == ENOENT ? NoDirectoryWords : FailureWords(errno))};
  if (!S_ISDIR(st.st_mode)) return {std::string(RecordsDirectory) + ": " + FailureWords(ENOTDIR)};
  return {};
}

Refusal RecordsDirectoryReadOnly() {
  struct stat st;
  if (StatPath(RecordsDirectory, st) || !S_ISDIR(st.st_mode)) return {};  // said by RecordsDirectoryHere
  const std::string where = std::string(RecordsDirectory) + ": the records directory ";
  // The mode bit is tested before the access call because that call succeeds for root even without
  // write permission.
  if ((st.st_mode & S_IWUSR) == 0) return {where + "is marked read-only"};
  if (!CheckAccess(RecordsDirectory, W_OK)) return {};
  // The call leaves errno as it failed.
  if (errno == EROFS) return {where + "is on a file system mounted read-only"};
  if (errno == EACCES) return {where + "may not be written by this user"};
  return {};  // another failure is the change's own to report
}

Refusal NamedOrAllRecords(std::vector<std::string>& names) {
  // Given names pass through without a look at the directory. An existing but empty directory
  // leaves names empty and is no refusal.
  if (!names.empty()) return {};
  RecordList list = ListRecords();
  if (!list.directoryFound || list.error != 0)
    return {std::string(RecordsDirectory) + ": " +
            (list.error != 0 ? FailureWords(list.error) : NoDirectoryWords)};
  names = std::move(list.names);
  return {};
}

std::string ShownRecordPath(std::string_view name) {
  return std::string(RecordsDirectory) + "/" + ShownFileName(name);
}

// --- the lock ------------------------------------------------------------------

namespace {

// As long as a change waits for another one.
constexpr int LockWaitMs = 3000;
constexpr int LockPollMs = 20;

int64_t NowMs() {
  // The monotonic clock keeps the deadline right when the system time is set during a wait.
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

RecordsReadLock::~RecordsReadLock() {
  // Closing the descriptor gives the lock back; fd_ is still -1 when Take found no lock file or
  // failed.
  if (fd_ >= 0) (void)CloseFile(fd_, LockFilePath);
}

bool RecordsReadLock::Take(std::string& why) {
  int fd = -1;
  if (OpenFile(LockFilePath, O_RDONLY | O_CLOEXEC, fd, "lock")) {
    if (errno == ENOENT || errno == ENOTDIR) return true;  // no change ever ran here
    // The words are made from errno before anything else can change it; the closing further down
    // also comes after them.
    why = std::string(LockFilePath) + ": " + FailureWords(errno);
    return false;
  }
  const int64_t deadline = NowMs() + LockWaitMs;
  for (;;) {
    // A blocking request could wait without end, so the lock is tried without blocking and polled
    // until the deadline. The deadline is tested after a try, so at least one is made.
    if (!LockFile(fd, LOCK_SH | LOCK_NB, LockFilePath)) break;
    if (errno != EWOULDBLOCK) {
      why = std::string(LockFilePath) + ": " + FailureWords(errno);
      (void)CloseFile(fd, LockFilePath);
      return false;
    }
    if (NowMs() >= deadline) {
      // The 3 seconds in this text are LockWaitMs; the two must change together.
      why = "another program is changing the records and did not finish within 3 seconds; try again";
      (void)CloseFile(fd, LockFilePath);
      return false;
    }
    // The nanoseconds must stay below one second, so LockPollMs must stay below 1000; 20 gives
    // 20000000.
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
                          const std::function<void(const RecordAuthor&)>& author, DigestKind digestKind,
                          ContentDigest* digestOut) {
  const std::string path = RecordPath(name);
  int fd = -1;
  // Not blocking: a pipe put where a record belongs must not hang the open.
  (void)OpenFile(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, fd);
  // For a file whose walk never starts: neither callback has been called and no digest is given.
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
  // The open descriptor is examined rather than the path, so the file checked is the one read,
  // even if the name is replaced meanwhile.
  if (StatOpenFile(fd, st, path) || !S_ISREG(st.st_mode)) {
    (void)CloseFile(fd);
    return unreadable(EACCES, "is not an ordinary file, so it is no record");
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // Every byte read goes into the digest, also those the walk does not
  // reach: the digest is of the whole file.
  ContentDigest digest(digestKind);
  // Read into room of its own and copied out: a string made as large as a
  // chunk would first be filled with zeros, on every read of every record.
  const std::unique_ptr<char[]> chunk(new char[ReadChunk]);
  // error is set on a failure but never cleared, so a failure that still delivered bytes is not
  // forgotten by a later call.
  auto source = [fd, &digest, &chunk](std::string& buffer, int& error) {
    size_t n = 0;
    if (ReadSome(fd, chunk.get(), ReadChunk, n, {})) error = errno;
    if (n == 0) {
      buffer.clear();
      return false;
    }
    buffer.assign(chunk.get(), n);
    digest.Add(buffer);
    return true;
  };
  RecordBytes bytes(source);
  RecordWalk walk = WalkRecord(bytes, header, author);
  if (walk.readError == 0) {
    std::string rest;
    int error = 0;
    // Reads on to the end for the digest alone. If the walk stopped after one chunk of 65536 bytes
    // in a record of 150000, this adds the other 84464. A failure here leaves both digests
    // ungiven.
    while (source(rest, error)) {
    }
    if (error == 0) {
      walk.digest = digest.Hex();
      if (digestOut != nullptr) *digestOut = digest;
    }
  }
  (void)CloseFile(fd);
  if (walk.readError != 0)
    walk.findings.insert(walk.findings.begin(),
                         {RecordFinding::Kind::Error, 0, "cannot be read: " + FailureWords(walk.readError)});
  return walk;
}
