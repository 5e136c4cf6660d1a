#include "records/rewrite.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/dos_error.h"
#include "base/pending_error.h"
#include "files/file_calls.h"
#include "files/file_io.h"
#include "records/record_layout.h"
#include "records/record_set.h"

// The order of a rewrite, and why:
//
//   1. the read-only mark of the record is looked at before anything is
//      created, so a refused record leaves the records directory untouched;
//   2. the lock on DISKY/.tvkplaty.lock is taken (flock: it belongs to the
//      open file and vanishes with the process, so a killed program never
//      leaves a stale lock). The lock file is never replaced, so a program
//      waiting on it and a program renaming the record cannot miss each other;
//   3. the caller opens the record for reading only after that, so what it
//      reads is the newest content;
//   4. the TempFile is written completely, synced and closed, each step
//      checked, and takes the record's mode and owner;
//   5. rename puts it in the record's place in one step: the record is at
//      every moment its complete old or its complete new content;
//   6. the directory is synced, so that the new name survives a crash too;
//   7. the lock is released.
//
// A failed sync is final: the data it was given may already be dropped, so the
// program stops and never tries the same again.

namespace {

// How long a program waits for another one to finish its rewrite.
constexpr int LockWaitMs = 3000;
constexpr int LockPollMs = 20;

// The state of the one rewrite that may be running, file-scope on purpose:
// AbandonRecordRewrite must find it when the program ends in the middle of a
// rewrite, from wherever the end came. A finished or abandoned rewrite leaves
// it reset.
int lockFd = -1;                // the lock file, open and locked
bool tempCreated = false;       // the TempFile is ours and not yet renamed
dev_t tempDevice = 0;           // which file it is, so that only ours is removed
ino_t tempInode = 0;
std::string recordTarget;       // the file the record's path leads to
// Files held open until the rewrite ends (HoldUntilRewriteEnds): the
// record as it was, a print.txt replaced.
std::array<int, 4> held = {-1, -1, -1, -1};

void ReleaseLock() {
  if (lockFd >= 0) (void)CloseFile(lockFd);  // closing the file ends its flock
  lockFd = -1;
}

// The rename that replaces a file drops its last name, and the file system
// frees its blocks at once, unless the file is still open: then with the
// last close. The files held are closed when the rewrite ends, after its
// syncs (the blocks freed would join them and make them wait).
void LetHeldFilesGo() {
  const std::array<int, 4> fds = held;
  held.fill(-1);
  for (int fd : fds)
    if (fd >= 0) (void)CloseFile(fd);
}

// A failed step: its error number and what was being done; the public
// function that made it gives it back as a RecordError with its path. Each
// step returns it at once, and a caller returns what its step returned.
Failure Stop(int n, const char* item) { return {n, {}, item}; }

// Stops with error n, after putting the records directory back as it was:
// our TempFile removed, the lock released.
Failure Fail(int n, const char* item) {
  AbandonRecordRewrite();
  return Stop(n, item);
}

// Fails when an error is pending.
Failure Checked(const char* item) {
  if (ErrorPending()) return Fail(TakeError(), item);
  return {};
}

// Runs the steps of one public function; a failure becomes its RecordError.
template <typename Steps>
RecordError Guarded(const std::string& path, Steps steps) {
  const Failure failure = steps();
  if (!failure) return {};
  return RecordError{failure.code, path, 0, failure.item};
}

// The directory a path lies in ("." for a bare name).
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void SleepMs(int ms) {
  timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

int64_t NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Opens the lock file (creating it the first time) and waits for its lock.
Failure TakeLock() {
  int fd = -1;
  Failure opened = OpenFile(LockFilePath, O_RDWR | O_CREAT | O_CLOEXEC, fd, "lock", 0666);
  if (opened && errno == EACCES) {  // a lock file of another user; flock needs no write access
    opened = OpenFile(LockFilePath, O_RDONLY | O_CLOEXEC, fd, "lock");
    if (opened) opened.code = ErrorNumberFor(EACCES);  // a directory we may not write to: access denied, as for the record
  }
  if (opened) return Stop(opened.code, "lock");
  const int64_t deadline = NowMs() + LockWaitMs;
  for (;;) {
    Failure locked = LockFile(fd, LOCK_EX | LOCK_NB, LockFilePath);
    if (!locked) break;
    int err = errno;
    if (err != EWOULDBLOCK && err != EINTR) {
      (void)CloseFile(fd);
      return Stop(locked.code, "lock");
    }
    if (NowMs() >= deadline) {
      (void)CloseFile(fd);
      return Stop(5, "lock");  // another program holds the records directory
    }
    SleepMs(LockPollMs);
  }
  lockFd = fd;
  return {};
}

// Syncs the directory that holds the record's new name.
Failure SyncRecordDirectory(const std::string& directory) {
  if (auto e = SyncDirectory(directory, "directory sync")) return Fail(e.code, "directory sync");
  return {};
}

}  // namespace

// The name itself, and any other name that leads to the same file (a link to
// the TempFile), since the TempFile is cut when a rewrite starts.
bool IsTempFile(const std::string& recordPath) {
  if (recordPath == TempFilePath) return true;
  struct stat chosen, temp;
  if (StatPath(recordPath, chosen) || StatPath(TempFilePath, temp)) return false;
  return chosen.st_dev == temp.st_dev && chosen.st_ino == temp.st_ino;
}

RecordError BeginRecordRewrite(TextStream& record) {
  return Guarded(record.Path(), [&]() -> Failure {
    AbandonRecordRewrite();  // nothing is left of an earlier run
    // The file the record's path leads to: a symbolic link stays a link, and its
    // target gets the new content.
    std::string resolved;
    if (auto e = ResolvePath(record.Path(), resolved)) return Stop(e.code, "record");
    if (HasReadOnlyMark(resolved.c_str())) return Stop(5, "read-only mark");
    if (auto failed = TakeLock()) return failed;
    recordTarget = resolved;
    return {};
  });
}

RecordError LockRecords() {
  return Guarded(LockFilePath, [] {
    AbandonRecordRewrite();
    return TakeLock();
  });
}

RecordError CreateTempFile(TextStream& temp) {
  return Guarded(TempFilePath, [&]() -> Failure {
    temp.Bind(TempFilePath);
    // A TempFile left by a program that was killed holds nothing anyone needs:
    // the record it was for is whole.
    if (auto e = RemoveIfPresent(TempFilePath)) return Fail(e.code, "temp file");
    temp.CreateExclusive();
    if (auto failed = Checked("temp file")) return failed;
    struct stat st;
    if (auto e = StatOpenFile(temp.Descriptor(), st, TempFilePath)) {
      (void)RemoveFile(TempFilePath);  // created exclusively just now: ours
      return Fail(e.code, "temp file");
    }
    tempCreated = true;
    tempDevice = st.st_dev;
    tempInode = st.st_ino;
    // Nobody but the owner reads the new content before it has the record's mode.
    if (auto e = ChangeMode(temp.Descriptor(), 0600, TempFilePath)) return Fail(e.code, "temp file");
    return {};
  });
}

RecordError FinishTempFile(TextStream& record, TextStream& temp) {
  return Guarded(record.Path(), [&]() -> Failure {
    // A digest taken of what was read sees the record to its last byte.
    record.FetchToEnd();
    if (auto failed = Checked("record")) return failed;
    // The mode and owner of the file that was read, which the new content keeps.
    struct stat old;
    const Failure noOld =
        record.IsOpen() ? StatOpenFile(record.Descriptor(), old, record.Path()) : StatPath(recordTarget, old);
    if (noOld) return Fail(noOld.code, "record");
    LetHeldFilesGo();
    // Held open (should that fail, the rename frees the blocks itself).
    if (record.IsOpen()) HoldUntilRewriteEnds(::fcntl(record.Descriptor(), F_DUPFD_CLOEXEC, 0));
    record.Close();
    if (auto failed = Checked("record")) return failed;

    if (auto e = CarryOwnerAndMode(temp.Descriptor(), old, TempFilePath)) return Fail(e.code, "temp file");
    temp.Sync();
    if (auto failed = Checked("temp file")) return failed;
    temp.Close();
    return Checked("temp file");
  });
}

RecordError PutTempFileInPlace() {
  const std::string target = recordTarget;  // a failure clears recordTarget
  // A failure removes our TempFile (when the rename did not take it) but
  // keeps the lock: the caller settles the change under it.
  const int heldLock = lockFd;
  lockFd = -1;
  RecordError e = Guarded(target, [&]() -> Failure {
    if (auto renamed = RenameFile(TempFilePath, recordTarget)) return Fail(renamed.code, "rename");
    tempCreated = false;  // the TempFile is the record now
    // The new name is in the target's directory; when a link led elsewhere, the
    // records directory lost the TempFile's name and is synced too.
    const std::string targetDirectory = DirectoryOf(recordTarget);
    if (auto failed = SyncRecordDirectory(targetDirectory)) return failed;
    std::string records;
    if (auto resolved = ResolvePath(RecordsDirectory, records)) return Fail(resolved.code, "directory sync");
    if (targetDirectory != records) return SyncRecordDirectory(records);
    return {};
  });
  lockFd = heldLock;
  return e;
}

void EndRecordRewrite() {
  LetHeldFilesGo();
  ReleaseLock();
  recordTarget.clear();
}

RecordError RewriteRecordFromTemp(TextStream& record, TextStream& temp) {
  if (RecordError e = FinishTempFile(record, temp)) return e;
  RecordError e = PutTempFileInPlace();
  EndRecordRewrite();
  return e;
}

void AbandonRecordRewrite() {
  LetHeldFilesGo();
  if (tempCreated) {
    struct stat st;
    if (!LstatPath(TempFilePath, st) && st.st_dev == tempDevice && st.st_ino == tempInode)
      (void)RemoveFile(TempFilePath);
    tempCreated = false;
  }
  ReleaseLock();
  recordTarget.clear();
}

void HoldUntilRewriteEnds(int fd) {
  if (fd < 0) return;
  for (int& place : held)
    if (place < 0) {
      place = fd;
      if (lockFd >= 0) return;
      LetHeldFilesGo();  // no rewrite to wait for
      return;
    }
  (void)CloseFile(fd);  // never more than a few: no place left
}

RecordError SyncRecordsDirectory() {
  return Guarded(RecordsDirectory, [] { return SyncRecordDirectory(RecordsDirectory); });
}
