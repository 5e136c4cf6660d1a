/*
 * Reads, writes and syncs through open descriptors, repeating reads and writes that a signal
 * interrupts and reporting failures as Failure values. Both read functions share the Read
 * template, while WriteAll loops until its bytes are gone. The sync functions build on the
 * wrappers of files/file_calls.h.
 */
#include "files/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/dos_error.h"
#include "files/call_faults.h"
#include "files/file_calls.h"

namespace {

// A failed read: 30 for EIO, errno kept.
Failure ReadFailed(const std::string& path, const char* item) {
  const int err = errno;
  Failure failure(err == EIO ? 30 : ErrorNumberFor(err), path, item);
  errno = err;
  return failure;
}

template <typename Call>
Failure Read(size_t& got, const std::string& path, const char* item, Call call) {
  // Zero after a failure as well. End of file also gives 0 but with no Failure, so callers must
  // check the result before got.
  got = 0;
  int err = 0;
  if (FileCallFails(FileCall::Read, err)) {
    errno = err;
    return ReadFailed(path, item);
  }
  ssize_t n;
  do n = call();
  while (n < 0 && errno == EINTR);
  if (n < 0) return ReadFailed(path, item);
  got = static_cast<size_t>(n);
  return {};
}

}  // namespace

Failure ReadSome(int fd, char* into, size_t size, size_t& got, const std::string& path, const char* item) {
  return Read(got, path, item, [&] { return ::read(fd, into, size); });
}

Failure ReadAt(int fd, char* into, size_t size, int64_t offset, size_t& got, const std::string& path,
               const char* item) {
  return Read(got, path, item, [&] { return ::pread(fd, into, size, static_cast<off_t>(offset)); });
}

Failure WriteAll(int fd, std::string_view bytes, const std::string& path, const char* item) {
  // A write may take only part: of 10 bytes it takes 4, and the next round offers the other 6.
  // Each round asks the hook again, so a short write uses up one more armed count.
  while (!bytes.empty()) {
    int err = 0;
    ssize_t n;
    if (FileCallFails(FileCall::Write, err)) {
      errno = err;
      n = -1;
    } else {
      do n = ::write(fd, bytes.data(), bytes.size());
      while (n < 0 && errno == EINTR);
    }
    if (n < 0) {
      err = errno;
      Failure failure(ErrorNumberFor(err), path, item);
      errno = err;
      return failure;
    }
    if (n == 0) {
      errno = ENOSPC;
      return {101, path, item};  // the device took nothing more
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Failure SyncAndClose(int fd, const std::string& path) {
  // The descriptor is closed on this path too, and the sync's failure is the one returned.
  if (auto e = SyncFile(fd, path)) {
    (void)CloseFile(fd);
    return e;
  }
  return CloseFile(fd, path);
}

Failure SyncOpenDirectory(int dir, const std::string& path, const char* item) {
  Failure failure = SyncFile(dir, path, item);
  // fsync gives EINVAL where the file system cannot sync a directory; that is accepted as success.
  if (failure && errno == EINVAL) return {};
  return failure;
}

Failure SyncDirectory(const std::string& dir, const char* item) {
  int fd = -1;
  if (auto e = OpenFile(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, fd, item != nullptr ? item : "open")) return e;
  // A null item lets each step keep its own word, "open" or "sync".
  Failure failure = SyncOpenDirectory(fd, dir, item != nullptr ? item : "sync");
  (void)CloseFile(fd);
  return failure;
}
