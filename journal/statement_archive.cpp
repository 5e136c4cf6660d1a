#include "journal/statement_archive.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "base/dos_error.h"
#include "records/rewrite.h"
#include "records/text_stream.h"

namespace {

JournalError CallFailure(int err, const std::string& path, const char* item) { return {ErrorNumberFor(err), path, item}; }

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Exists(const std::string& path, int& err) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return true;
  err = errno == ENOENT ? 0 : errno;
  return false;
}

// The file a path leads to through symbolic links (the path itself when it
// is none), also when the last link's target does not exist yet.
JournalError FollowLinks(const std::string& path, std::string& target) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
    char buffer[PATH_MAX];
    ssize_t n = ::readlink(target.c_str(), buffer, sizeof buffer - 1);
    if (n < 0) return CallFailure(errno, target, "readlink");
    std::string next(buffer, static_cast<size_t>(n));
    if (next.empty() || next[0] != '/') next = DirectoryOf(target) + "/" + next;
    target = next;
  }
  return CallFailure(ELOOP, path, "open");
}

// Copies the whole file at from into fd.
JournalError CopyInto(const std::string& from, int fd, const std::string& to) {
  int in = Retried([&] { return ::open(from.c_str(), O_RDONLY | O_CLOEXEC); });
  if (in < 0) return CallFailure(errno, from, "open");
  std::string block(64 * 1024, '\0');
  int64_t unstarted = 0;  // bytes written since the disk was last told to start (NoteWritten)
  for (;;) {
    ssize_t n = ::read(in, block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(in);
      return {err == EIO ? 30 : ErrorNumberFor(err), from, "read"};
    }
    if (n == 0) break;
    std::string_view left(block.data(), static_cast<size_t>(n));
    while (!left.empty()) {
      ssize_t w = ::write(fd, left.data(), left.size());
      if (w < 0) {
        if (errno == EINTR) continue;
        int err = errno;
        ::close(in);
        return CallFailure(err, to, "write");
      }
      left.remove_prefix(static_cast<size_t>(w));
    }
    NoteWritten(fd, n, unstarted);
  }
  ::close(in);
  return {};
}

}  // namespace

std::string ArchiveStamp(std::time_t when) {
  struct tm t;
  gmtime_r(&when, &t);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d-%02d-%02dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::string ArchiveName(std::time_t when, int sequence, std::string_view record) {
  char seq[16];
  std::snprintf(seq, sizeof seq, "%03d", sequence);
  return ArchiveStamp(when) + "-" + seq + " " + std::string(record) + ".txt";
}

bool ParseArchiveName(std::string_view name, std::time_t& when, int& sequence, std::string& record) {
  // "YYYY-MM-DDTHH-MM-SSZ" is 20 characters.
  if (name.size() < 20 + 1 + 3 + 1 + 4 || name.substr(name.size() - 4) != ".txt") return false;
  const std::string_view stamp = name.substr(0, 20);
  static constexpr std::string_view shape = "dddd-dd-ddTdd-dd-ddZ";
  for (size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd' ? (stamp[i] < '0' || stamp[i] > '9') : stamp[i] != shape[i]) return false;
  }
  auto number = [&](size_t at, size_t len) {
    int n = 0;
    for (size_t i = at; i < at + len; ++i) n = n * 10 + (stamp[i] - '0');
    return n;
  };
  if (name[20] != '-') return false;
  size_t i = 21;
  int seq = 0;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i - 21 < 9) seq = seq * 10 + (name[i++] - '0');
  if (i - 21 < 3 || i >= name.size() || name[i] != ' ') return false;
  const std::string_view rest = name.substr(i + 1, name.size() - 4 - (i + 1));
  if (rest.empty()) return false;
  struct tm t {};
  t.tm_year = number(0, 4) - 1900;
  t.tm_mon = number(5, 2) - 1;
  t.tm_mday = number(8, 2);
  t.tm_hour = number(11, 2);
  t.tm_min = number(14, 2);
  t.tm_sec = number(17, 2);
  when = timegm(&t);
  sequence = seq;
  record = rest;
  return true;
}

std::string ArchivePath(std::string_view name) { return std::string(StatementsDirectory) + "/" + std::string(name); }

JournalError ChooseArchiveName(std::time_t when, std::string_view record, std::string& name) {
  if (auto e = EnsureDirectory(StatementsDirectory)) return e;
  for (int sequence = 1; sequence < 1000000; ++sequence) {
    name = ArchiveName(when, sequence, record);
    int err = 0;
    if (Exists(ArchivePath(name), err)) continue;
    if (err != 0) return CallFailure(err, ArchivePath(name), "stat");
    return {};
  }
  return {5, StatementsDirectory, "name"};
}

JournalError ArchiveStatement(std::string_view name) {
  const std::string temp = StatementTempPath, final = ArchivePath(name);
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE) != 0) {
    int err = errno;
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
      // A file system without the no-replace rename: a second name, then the
      // temporary one goes.
      if (::link(temp.c_str(), final.c_str()) != 0) {
        err = errno;
      } else {
        err = 0;
      }
      if (err == 0 && ::unlink(temp.c_str()) != 0) return CallFailure(errno, temp, "unlink");
    }
    if (err == ENOENT) {
      // Done already by an interrupted run: the name is there, the temporary gone.
      int statErr = 0;
      if (!Exists(final, statErr)) return CallFailure(statErr != 0 ? statErr : ENOENT, temp, "rename");
    } else if (err == EEXIST) {
      // Linked already, the temporary name not yet removed: the same file.
      struct stat a, b;
      if (::lstat(temp.c_str(), &a) != 0 || ::lstat(final.c_str(), &b) != 0 || a.st_dev != b.st_dev ||
          a.st_ino != b.st_ino)
        return {5, final, "rename"};  // another file has the name: never replaced
      if (::unlink(temp.c_str()) != 0) return CallFailure(errno, temp, "unlink");
    } else if (err != 0) {
      return CallFailure(err, final, "rename");
    }
  }
  return SyncDirectory(StatementsDirectory);
}

JournalError CheckPrintFile(const char* printPath) {
  if (HasReadOnlyMark(printPath)) return {5, printPath, "open"};
  std::string target;
  if (auto e = FollowLinks(printPath, target)) return e;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {5, target, "open"};
    return {};
  }
  if (errno != ENOENT) return CallFailure(errno, target, "open");
  // A new print.txt needs a directory it can be created in.
  if (::access(DirectoryOf(target).c_str(), W_OK | X_OK) != 0) return CallFailure(errno, target, "create");
  return {};
}

JournalError ReplacePrintFile(std::string_view name, const char* printPath) {
  const std::string source = ArchivePath(name);
  std::string target;
  if (auto e = FollowLinks(printPath, target)) return e;
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return CallFailure(errno, target, "stat");

  if (exists && !S_ISREG(old.st_mode)) {
    // A FIFO or a device that a printer reads: written in place, as always.
    if (S_ISDIR(old.st_mode)) return {5, target, "open"};
    int fd = Retried([&] { return ::open(target.c_str(), O_WRONLY | O_CLOEXEC); });
    if (fd < 0) return CallFailure(errno, target, "open");
    if (auto e = CopyInto(source, fd, target)) {
      ::close(fd);
      return e;
    }
    if (::close(fd) != 0) return CallFailure(errno, target, "close");
    return {};
  }
  if (exists && (old.st_mode & S_IWUSR) == 0) return {5, target, "open"};

  const std::string directory = DirectoryOf(target);
  const std::string temp = directory + "/." + BaseOf(target) + ".tvkplaty-new";
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return CallFailure(errno, temp, "unlink");
  int fd = Retried([&] { return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
  if (fd < 0 && exists && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    // A directory that takes no new name, with a print.txt that may be
    // written: written in place, as before (the archive holds the statement).
    fd = Retried([&] { return ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC); });
    if (fd < 0) return CallFailure(errno, target, "open");
    if (auto e = CopyInto(source, fd, target)) {
      ::close(fd);
      return e;
    }
    if (Retried([&] { return ::fsync(fd); }) != 0) {
      const int err = errno;
      ::close(fd);
      return CallFailure(err, target, "sync");
    }
    if (::close(fd) != 0) return CallFailure(errno, target, "close");
    return {};
  }
  if (fd < 0) return CallFailure(errno, temp, "create");
  auto fail = [&](JournalError e) {
    ::close(fd);
    (void)::unlink(temp.c_str());
    return e;
  };
  if (exists) {
    struct stat now;
    if (::fstat(fd, &now) != 0) return fail(CallFailure(errno, temp, "stat"));
    // The owner first: changing it clears the set-id bits the mode sets again.
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0 &&
        errno != EPERM)
      return fail(CallFailure(errno, temp, "chown"));
    if (::fchmod(fd, old.st_mode & 07777) != 0) return fail(CallFailure(errno, temp, "chmod"));
  }
  if (auto e = CopyInto(source, fd, temp)) return fail(e);
  if (Retried([&] { return ::fsync(fd); }) != 0) return fail(CallFailure(errno, temp, "sync"));
  const int closing = ::close(fd);
  fd = -1;
  if (closing != 0) {
    int err = errno;
    (void)::unlink(temp.c_str());
    return CallFailure(err, temp, "close");
  }
  // The statement replaced is held open across the rename
  // (HoldUntilRewriteEnds).
  const int previous = exists ? Retried([&] { return ::open(target.c_str(), O_RDONLY | O_CLOEXEC); }) : -1;
  if (Retried([&] { return ::rename(temp.c_str(), target.c_str()); }) != 0) {
    int err = errno;
    if (previous >= 0) ::close(previous);
    (void)::unlink(temp.c_str());
    return CallFailure(err, target, "rename");
  }
  HoldUntilRewriteEnds(previous);
  return SyncDirectory(directory);
}
