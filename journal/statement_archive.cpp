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
#include "files/file_calls.h"
#include "files/file_io.h"
#include "journal/journal_file.h"
#include "records/rewrite.h"
#include "records/text_stream.h"

namespace {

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
  if (!LstatPath(path, st)) return true;
  err = errno == ENOENT ? 0 : errno;
  return false;
}

// The file a path leads to through symbolic links (the path itself when it
// is none), also when the last link's target does not exist yet.
JournalError FollowLinks(const std::string& path, std::string& target) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (LstatPath(target, st) || !S_ISLNK(st.st_mode)) return {};
    std::string next;
    if (auto e = ReadLink(target, next)) return e;
    if (next.empty() || next[0] != '/') next = DirectoryOf(target) + "/" + next;
    target = next;
  }
  return {ErrorNumberFor(ELOOP), path, "open"};
}

// Copies the whole file at from into fd.
JournalError CopyInto(const std::string& from, int fd, const std::string& to) {
  int in = -1;
  if (auto e = OpenFile(from, O_RDONLY | O_CLOEXEC, in)) return e;
  std::string block(64 * 1024, '\0');
  int64_t unstarted = 0;  // bytes written since the disk was last told to start (NoteWritten)
  for (;;) {
    size_t n = 0;
    Failure failed = ReadSome(in, block.data(), block.size(), n, from);
    if (!failed && n == 0) break;
    if (!failed) failed = WriteAll(fd, std::string_view(block.data(), n), to);
    if (failed) {
      (void)CloseFile(in);
      return failed;
    }
    NoteWritten(fd, static_cast<int64_t>(n), unstarted);
  }
  (void)CloseFile(in);
  return {};
}

// print.txt written in place with a copy of the archived statement: a FIFO
// or a device that a printer reads, or a print.txt in a directory that takes
// no new name (the archive holds the statement).
JournalError WritePrintFileInPlace(std::string_view name, const char* printPath) {
  const std::string source = ArchivePath(name);
  std::string target;
  if (auto e = FollowLinks(printPath, target)) return e;
  struct stat old;
  const bool regular = !StatPath(target, old) && S_ISREG(old.st_mode);
  int fd = -1;
  if (auto e = OpenFile(target, O_WRONLY | (regular ? O_TRUNC : 0) | O_CLOEXEC, fd)) return e;
  if (auto e = CopyInto(source, fd, target)) {
    (void)CloseFile(fd);
    return e;
  }
  if (!regular) return CloseFile(fd, target);
  return SyncAndClose(fd, target);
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
    if (err != 0) return {ErrorNumberFor(err), ArchivePath(name), "stat"};
    return {};
  }
  return {5, StatementsDirectory, "name"};
}

JournalError FindStatementTemp(std::string& path) {
  path.clear();
  for (const char* temp : {StatementTempPath, EarlierStatementTempPath}) {
    int err = 0;
    if (Exists(temp, err)) {
      path = temp;
      return {};
    }
    if (err != 0 && err != ENOTDIR) return {ErrorNumberFor(err), temp, "stat"};
  }
  return {};
}

JournalError RemoveStatementTemps() {
  for (const char* temp : {StatementTempPath, EarlierStatementTempPath}) {
    int err = 0;
    if (!Exists(temp, err)) {
      if (err != 0 && err != ENOTDIR) return {ErrorNumberFor(err), temp, "stat"};
      continue;
    }
    if (auto e = RemoveIfPresent(temp)) return e;
    if (auto e = SyncDirectory(DirectoryOf(temp))) return e;
  }
  return {};
}

JournalError ArchiveStatement(std::string_view name) {
  std::string temp;
  if (auto e = FindStatementTemp(temp)) return e;
  if (temp.empty()) temp = StatementTempPath;  // none: the rename below tells whether it was archived already
  const std::string final = ArchivePath(name);
  if (Failure renamed = RenameNoReplace(AT_FDCWD, temp, AT_FDCWD, final)) {
    int err = errno;
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
      // A file system without the no-replace rename: a second name, then the
      // temporary one goes.
      renamed = LinkFile(temp, final, "rename");
      err = renamed ? errno : 0;
      if (err == 0)
        if (auto e = RemoveFile(temp)) return e;
    }
    if (err == ENOENT) {
      // Done already by an interrupted run: the name is there, the temporary gone.
      int statErr = 0;
      if (!Exists(final, statErr)) return {ErrorNumberFor(statErr != 0 ? statErr : ENOENT), temp, "rename"};
    } else if (err == EEXIST) {
      // Linked already, the temporary name not yet removed: the same file.
      struct stat a, b;
      if (LstatPath(temp, a) || LstatPath(final, b) || a.st_dev != b.st_dev || a.st_ino != b.st_ino)
        return {5, final, "rename"};  // another file has the name: never replaced
      if (auto e = RemoveFile(temp)) return e;
    } else if (err != 0) {
      return {ErrorNumberFor(err), final, "rename"};
    }
  }
  return SyncDirectory(StatementsDirectory);
}

JournalError CheckPrintFile(const char* printPath) {
  if (HasReadOnlyMark(printPath)) return {5, printPath, "open"};
  std::string target;
  if (auto e = FollowLinks(printPath, target)) return e;
  struct stat st;
  if (Failure e = StatPath(target, st, "open"); !e) {
    if (S_ISDIR(st.st_mode)) return {5, target, "open"};
    return {};
  } else if (errno != ENOENT) {
    return e;
  }
  // A new print.txt needs a directory it can be created in.
  if (auto e = CheckAccess(DirectoryOf(target), W_OK | X_OK)) return {e.code, target, "create"};
  return {};
}

JournalError PrintFileTempPath(std::string& temp, const char* printPath) {
  std::string target;
  if (auto e = FollowLinks(printPath, target)) return e;
  temp = DirectoryOf(target) + "/." + BaseOf(target) + ".tvkplaty-new";
  return {};
}

JournalError RemovePrintFileTemp(const char* printPath) {
  std::string temp;
  if (auto e = PrintFileTempPath(temp, printPath)) return e;
  return RemoveIfPresent(temp);
}

JournalError PreparePrintFile(std::string& temp, const char* printPath) {
  temp.clear();
  std::string target;
  if (auto e = FollowLinks(printPath, target)) return e;
  struct stat old;
  const Failure noOld = StatPath(target, old);
  const bool exists = !noOld;
  if (!exists && errno != ENOENT) return noOld;
  // A FIFO or a device that a printer reads is written in place, after the
  // commit point.
  if (exists && !S_ISREG(old.st_mode)) return S_ISDIR(old.st_mode) ? JournalError{5, target, "open"} : JournalError{};
  if (exists && (old.st_mode & S_IWUSR) == 0) return {5, target, "open"};

  const std::string path = DirectoryOf(target) + "/." + BaseOf(target) + ".tvkplaty-new";
  if (auto e = RemoveIfPresent(path)) return e;
  int fd = -1;
  const Failure created = OpenFile(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, fd, "create", 0666);
  // A directory that takes no new name, with a print.txt that may be
  // written: written in place after the commit point, as before.
  if (created && exists && (errno == EACCES || errno == EPERM || errno == EROFS)) return {};
  if (created) return created;
  auto fail = [&](JournalError e) {
    (void)CloseFile(fd);
    (void)RemoveFile(path);
    return e;
  };
  if (exists) {
    struct stat now;
    if (auto e = StatOpenFile(fd, now, path)) return fail(e);
    // The owner first: changing it clears the set-id bits the mode sets again.
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid)
      if (auto e = ChangeOwner(fd, old.st_uid, old.st_gid, path); e && errno != EPERM) return fail(e);
    if (auto e = ChangeMode(fd, old.st_mode & 07777, path)) return fail(e);
  }
  if (auto e = CloseFile(fd, path)) {
    (void)RemoveFile(path);
    return e;
  }
  temp = path;
  return {};
}

JournalError PutPrintFileInPlace(const std::string& temp, std::string_view name, const char* printPath) {
  if (temp.empty()) return WritePrintFileInPlace(name, printPath);
  std::string target;
  if (auto e = FollowLinks(printPath, target)) return e;
  // The statement replaced is held open across the rename
  // (HoldUntilRewriteEnds).
  int previous = -1;
  (void)OpenFile(target, O_RDONLY | O_CLOEXEC, previous);
  if (previous < 0 && errno != ENOENT) previous = -1;
  if (auto e = RenameFile(temp, target)) {
    if (previous >= 0) (void)CloseFile(previous);
    return e;
  }
  HoldUntilRewriteEnds(previous);
  return SyncDirectory(DirectoryOf(target));
}

JournalError ReplacePrintFile(std::string_view name, const char* printPath) {
  std::string temp;
  if (auto e = PreparePrintFile(temp, printPath)) return e;
  if (temp.empty()) return WritePrintFileInPlace(name, printPath);
  int fd = -1;
  if (auto e = OpenFile(temp, O_WRONLY | O_CLOEXEC, fd)) {
    (void)RemoveFile(temp);
    return e;
  }
  auto fail = [&](JournalError e) {
    (void)CloseFile(fd);
    (void)RemoveFile(temp);
    return e;
  };
  if (auto e = CopyInto(ArchivePath(name), fd, temp)) return fail(e);
  if (auto e = SyncFile(fd, temp)) return fail(e);
  if (auto e = CloseFile(fd, temp)) {
    (void)RemoveFile(temp);
    return e;
  }
  if (auto e = PutPrintFileInPlace(temp, name, printPath)) {
    (void)RemoveFile(temp);
    return e;
  }
  return {};
}
