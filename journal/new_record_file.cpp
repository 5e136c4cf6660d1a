#include "journal/new_record_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include "base/dos_error.h"
#include "base/pending_error.h"
#include "files/file_calls.h"
#include "files/file_io.h"
#include "records/directory_search.h"
#include "records/record_layout.h"

// Why the steps come in this order:
//
//   1. stale temporaries go first, and the name is looked up in every case of
//      its letters, so a name that is taken is refused before the authors are
//      typed, where "CHYBA! Soubor nelze vytvorit!" always stood;
//   2. the temporary is created exclusively under a fresh name and locked
//      through a second descriptor, so the lock outlives the close of the
//      written one and a cleaner never takes a temporary that is being
//      written. Between the create and the lock a cleaner may still see it
//      unlocked and remove it: the name is then looked at again, and a new
//      temporary made;
//   3. the record is written, synced and closed, each step checked;
//   4. under the directory's own lock (flock on the directory, so no file is
//      made for it) the name is looked up once more in every case, and the
//      temporary renamed with RENAME_NOREPLACE, or linked and unlinked. This
//      is the one step that makes the record appear, whole;
//   5. the directory is synced, so the new name survives a power cut.

namespace {

// How long F2 waits for another program that is just putting its new record
// in place.
constexpr int DirectoryLockWaitMs = 3000;
constexpr int DirectoryLockPollMs = 20;

// The temporary of the record being written.
struct Temporary {
  bool active = false;
  std::string name;  // in the records directory
  int lockFd = -1;   // a descriptor of its own that holds the temporary's flock
  dev_t device = 0;  // which file it is, so that only ours is ever removed
  ino_t inode = 0;
};
Temporary temp;

std::string InRecordsDirectory(const std::string& name) { return std::string(RecordsDirectory) + "/" + name; }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Six letters and digits that another program is unlikely to choose in the
// same instant (a clash only means another try).
std::string FreshSuffix() {
  static uint64_t count = 0;
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t x = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
               (static_cast<uint64_t>(getpid()) << 40) ^ (++count * 0x9E3779B97F4A7C15ULL);
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDULL;
  x ^= x >> 33;
  constexpr char Alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    suffix += Alphabet[x % 36];
    x /= 36;
  }
  return suffix;
}

void Forget() {
  if (temp.lockFd >= 0) (void)CloseFile(temp.lockFd);
  temp = Temporary{};
}

// Removes the temporary by its name, if that still leads to it.
void RemoveTemporary() {
  if (!temp.active) return;
  const std::string path = InRecordsDirectory(temp.name);
  struct stat named;
  if (!LstatPath(path, named) && named.st_dev == temp.device && named.st_ino == temp.inode)
    (void)RemoveFile(path);
  Forget();
}

// A failure before the record is in place: the temporary goes.
NewRecordPlacement Failed(int code, const std::string& path, const char* item) {
  RemoveTemporary();
  return NewRecordPlacement{false, RecordError{code, path, 0, item}};
}

// Takes the records directory's own lock, waiting a few seconds for another
// program that is putting its new record in place. A file system without
// such locks goes on without it; the rename still never replaces a record.
bool LockDirectory(int dir) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (!LockFile(dir, LOCK_EX | LOCK_NB, RecordsDirectory)) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return true;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t waited = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waited >= DirectoryLockWaitMs) return false;
    timespec pause{0, DirectoryLockPollMs * 1000000L};
    nanosleep(&pause, nullptr);
  }
}

// Puts the temporary in place under name, never over an existing one: 0 when
// it is there, EEXIST when the name is taken, else the errno of the failure.
int PutInPlace(int dir, const std::string& name) {
  if (!RenameNoReplace(dir, temp.name, dir, name)) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // The file system cannot rename without replacing: a second name for the
  // temporary, which fails when the name exists, then the temporary's name
  // goes. A temporary name left by a failure there is a stale one.
  if (LinkFileAt(dir, temp.name, dir, name)) return errno;
  (void)RemoveFileAt(dir, temp.name);
  return 0;
}

}  // namespace

void RemoveStaleNewRecords() {
  DIR* d = nullptr;
  if (OpenDirectory(RecordsDirectory, d)) return;
  const int dir = dirfd(d);
  const std::string prefix = NewRecordPrefix;
  std::vector<std::string> names;
  const dirent* entry = nullptr;
  while (!ReadDirectory(d, entry, RecordsDirectory) && entry != nullptr)
    if (std::string(entry->d_name).rfind(prefix, 0) == 0) names.emplace_back(entry->d_name);
  for (const std::string& name : names) {
    int fd = -1;
    if (OpenFileAt(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, fd)) continue;
    // Locked: another program is writing it. Not locked: its program is gone.
    struct stat held, named;
    if (!LockFile(fd, LOCK_EX | LOCK_NB, name) && !StatOpenFile(fd, held, name) && S_ISREG(held.st_mode) &&
        !StatAt(dir, name, named, AT_SYMLINK_NOFOLLOW) && SameFile(held, named))
      (void)RemoveFileAt(dir, name);
    (void)CloseFile(fd);
  }
  CloseDirectory(d);
}

int BeginNewRecord(TextStream& record, const std::string& name) {
  AbandonNewRecord();
  RemoveStaleNewRecords();
  if (NameTakenInAnyCase(RecordsDirectory, name)) return 5;
  long longest = LongestName(RecordsDirectory);
  if (longest <= 0) longest = NAME_MAX;
  if (name.size() > static_cast<size_t>(longest)) return ErrorNumberFor(ENAMETOOLONG);

  for (int attempt = 0;; ++attempt) {
    const std::string tempName = NewRecordPrefix + FreshSuffix();
    const std::string path = InRecordsDirectory(tempName);
    record.Bind(path);
    record.CreateExclusive();
    if (const int error = TakeError(); error != 0) {
      struct stat st;
      if (attempt < 100 && !LstatPath(path, st)) continue;  // the name was taken: another one
      record.Reset();
      return error;
    }
    struct stat created, named;
    int lockFd = -1;
    int error = 0;
    if (auto e = StatOpenFile(record.Descriptor(), created, path)) {
      error = e.code;
    } else if (auto opened = OpenFile(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC, lockFd)) {
      error = errno == ENOENT ? 0 : opened.code;  // ENOENT: a cleaner took it
    } else {
      // A file system without such locks goes on without: no cleaner can
      // take the lock there either.
      (void)LockFile(lockFd, LOCK_EX, path);
      if (!LstatPath(path, named) && SameFile(created, named)) {
        temp = Temporary{true, tempName, lockFd, created.st_dev, created.st_ino};
        return 0;
      }
    }
    // A cleaner removed it between the create and the lock: another one.
    if (lockFd >= 0) (void)CloseFile(lockFd);
    if (error != 0) {
      if (!LstatPath(path, named) && SameFile(created, named)) (void)RemoveFile(path);
      record.Reset();
      return error;
    }
    record.Reset();
    if (attempt >= 100) return 5;
  }
}

NewRecordPlacement CompleteNewRecord(TextStream& record) {
  const std::string tempPath = record.Path();
  record.Sync();
  if (ErrorPending()) return Failed(TakeError(), tempPath, "sync");
  record.Close();
  if (ErrorPending()) return Failed(TakeError(), tempPath, "close");
  return {};
}

std::string NewRecordContentPath() { return temp.active ? InRecordsDirectory(temp.name) : std::string(); }

NewRecordPlacement PlaceNewRecord(TextStream& record, const std::string& name) {
  NewRecordPlacement completed = CompleteNewRecord(record);
  if (completed.error) return completed;
  return PlaceNewRecord(name);
}

NewRecordPlacement PlaceNewRecord(const std::string& name) {
  int dir = -1;
  if (auto e = OpenFile(RecordsDirectory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, dir)) return Failed(e.code, RecordsDirectory, "directory");
  if (!LockDirectory(dir)) {
    (void)CloseFile(dir);
    return Failed(5, RecordsDirectory, "lock");  // another program held the records directory
  }
  const std::string path = InRecordsDirectory(name);
  int failure = EEXIST;
  if (!NameTakenInAnyCase(RecordsDirectory, name)) failure = PutInPlace(dir, name);
  if (failure != 0) {
    (void)CloseFile(dir);  // ends the directory's lock
    if (failure != EEXIST) return Failed(ErrorNumberFor(failure), path, "rename");
    RemoveTemporary();
    return NewRecordPlacement{true, {}};
  }

  // The record is in place: from here on a failure is no longer "nothing
  // happened", and the temporary's lock may go.
  Forget();
  NewRecordPlacement placed;
  // EINVAL: a file system that has nothing to sync for a directory.
  if (auto e = SyncOpenDirectory(dir, RecordsDirectory, "directory sync")) placed.error = e;
  (void)CloseFile(dir);
  return placed;
}

void AbandonNewRecord() { RemoveTemporary(); }
