/*
 * Wraps system calls on files and directories so that a failure comes back as a Failure value with
 * errno still set. Most wrappers hand a lambda to Made, which asks the test hook first and then
 * makes the call, and pass the result to Checked, which builds the Failure. Calls that must not be
 * repeated, or whose result needs errno to be understood, ask the hook themselves. The last part
 * sorts file systems into kinds from statfs and words the warning for the shared ones; it goes
 * through a replaceable function pointer instead of the hook.
 */
#include "files/file_calls.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/dos_error.h"
#include "files/call_faults.h"

namespace {

// The call, made again while a signal interrupts it, unless a test has armed
// its kind to fail now: then -1 with the test's errno, the call not made.
template <typename Call>
int Made(FileCall kind, Call call) {
  // The hook is asked once per wrapper call, outside the retry, so a call repeated after a signal
  // takes only one off an armed count.
  int err = 0;
  if (FileCallFails(kind, err)) {
    errno = err;
    return -1;
  }
  return Retried(call);
}

// The failure of the call that just failed, errno kept as it left it.
Failure Failed(const std::string& path, const char* item) {
  // Saved first, because building the Failure copies strings and may allocate, which can change
  // errno. Callers such as RemoveIfPresent and OpenLockFile test errno after this returns.
  const int err = errno;
  Failure failure(ErrorNumberFor(err), path, item);
  errno = err;
  return failure;
}

// Must directly follow the call it judges, since it reads errno. Only a negative result is a
// failure: descriptor 0 is a valid result of open.
Failure Checked(int result, const std::string& path, const char* item) {
  if (result < 0) return Failed(path, item);
  return {};
}

}  // namespace

Failure OpenFile(const std::string& path, int flags, int& fd, const char* item, mode_t mode) {
  fd = Made(FileCall::Open, [&] { return ::open(path.c_str(), flags, mode); });
  return Checked(fd, path, item);
}

Failure OpenFileAt(int dir, const std::string& name, int flags, int& fd, const char* item, mode_t mode) {
  fd = Made(FileCall::Open, [&] { return ::openat(dir, name.c_str(), flags, mode); });
  return Checked(fd, name, item);
}

// Does not go through Made, because close must not be repeated: on Linux the descriptor is already
// free after EINTR, and a second close could hit a file that another thread has just opened under
// the same number.
Failure CloseFile(int fd, const std::string& path, const char* item) {
  int err = 0;
  if (FileCallFails(FileCall::Close, err)) {
    ::close(fd);  // released all the same, as a failed close releases it
    errno = err;
    return Failed(path, item);
  }
  return Checked(::close(fd), path, item);
}

Failure StatPath(const std::string& path, struct stat& st, const char* item) {
  return Checked(Made(FileCall::Status, [&] { return ::stat(path.c_str(), &st); }), path, item);
}

Failure LstatPath(const std::string& path, struct stat& st, const char* item) {
  return Checked(Made(FileCall::Status, [&] { return ::lstat(path.c_str(), &st); }), path, item);
}

Failure StatOpenFile(int fd, struct stat& st, const std::string& path, const char* item) {
  return Checked(Made(FileCall::Status, [&] { return ::fstat(fd, &st); }), path, item);
}

// The failure carries name alone, as it was given relative to dir, so a message built from it does
// not show the directory.
Failure StatAt(int dir, const std::string& name, struct stat& st, int flags, const char* item) {
  return Checked(Made(FileCall::Status, [&] { return ::fstatat(dir, name.c_str(), &st, flags); }), name, item);
}

long LongestName(const std::string& dir) {
  long longest = 0;
  (void)Made(FileCall::Status, [&] {
    // Also keeps an EINTR left by an earlier call from looking like an interruption of this one.
    errno = 0;  // -1 without an errno: no limit
    longest = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    return longest < 0 ? -1 : 0;
  });
  // No limit, a failed pathconf and an armed failure all end as 0; in the armed case longest still
  // has its starting value. A caller must take 0 as unknown, not as a length.
  return longest < 0 ? 0 : longest;
}

Failure CheckAccess(const std::string& path, int mode, const char* item) {
  return Checked(Made(FileCall::Status, [&] { return ::access(path.c_str(), mode); }), path, item);
}

Failure SyncFile(int fd, const std::string& path, const char* item) {
  return Checked(Made(FileCall::Sync, [&] { return ::fsync(fd); }), path, item);
}

Failure SyncFileData(int fd, const std::string& path, const char* item) {
  return Checked(Made(FileCall::Sync, [&] { return ::fdatasync(fd); }), path, item);
}

// Offset 0 with length 0 covers the file from its start to its end. The call does not wait for the
// writing to finish, and its result is dropped, so it proves nothing about the data being on disk.
void StartWriteback(int fd) {
  (void)Made(FileCall::Sync, [&] { return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); });
}

Failure RenameFile(const std::string& from, const std::string& to, const char* item) {
  return Checked(Made(FileCall::Rename, [&] { return ::rename(from.c_str(), to.c_str()); }), to, item);
}

Failure RenameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to, const char* item) {
  return Checked(
      Made(FileCall::Rename, [&] { return ::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE); }),
      to, item);
}

Failure LinkFile(const std::string& from, const std::string& to, const char* item) {
  return Checked(Made(FileCall::Link, [&] { return ::link(from.c_str(), to.c_str()); }), to, item);
}

Failure LinkFileAt(int fromDir, const std::string& from, int toDir, const std::string& to, const char* item) {
  // With flag 0 a symbolic link given as from is not followed: the new name becomes another link
  // to the symbolic link itself.
  return Checked(Made(FileCall::Link, [&] { return ::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0); }), to,
                 item);
}

Failure RemoveFileAt(int dir, const std::string& name, const char* item) {
  return Checked(Made(FileCall::Remove, [&] { return ::unlinkat(dir, name.c_str(), 0); }), name, item);
}

Failure RemoveFile(const std::string& path, const char* item) {
  return Checked(Made(FileCall::Remove, [&] { return ::unlink(path.c_str()); }), path, item);
}

Failure RemoveIfPresent(const std::string& path, const char* item) {
  Failure failure = RemoveFile(path, item);
  // Relies on Failed putting errno back; an armed ENOENT is therefore forgiven just like a real
  // one.
  if (failure && errno == ENOENT) return {};
  return failure;
}

Failure RemoveDirectory(const std::string& path, const char* item) {
  return Checked(Made(FileCall::Remove, [&] { return ::rmdir(path.c_str()); }), path, item);
}

Failure MakeDirectory(const std::string& path, mode_t mode, const char* item) {
  return Checked(Made(FileCall::MakeDirectory, [&] { return ::mkdir(path.c_str(), mode); }), path, item);
}

Failure ReadLink(const std::string& path, std::string& target, const char* item) {
  char buffer[PATH_MAX];
  // Stays -1 when the hook fails the call and the lambda never runs, so the test below covers both
  // cases.
  ssize_t n = -1;
  (void)Made(FileCall::Resolve, [&] {
    n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    return n < 0 ? -1 : 0;
  });
  if (n < 0) {
    target.clear();
    return Failed(path, item);
  }
  // readlink writes no terminating zero, so the length has to come from n.
  target.assign(buffer, static_cast<size_t>(n));
  return {};
}

Failure ResolvePath(const std::string& path, std::string& resolved, const char* item) {
  char buffer[PATH_MAX];
  const int r = Made(FileCall::Resolve, [&] { return ::realpath(path.c_str(), buffer) == nullptr ? -1 : 0; });
  if (r < 0) {
    resolved.clear();
    return Failed(path, item);
  }
  resolved = buffer;
  return {};
}

Failure TruncateFile(int fd, int64_t size, const std::string& path, const char* item) {
  return Checked(Made(FileCall::Truncate, [&] { return ::ftruncate(fd, static_cast<off_t>(size)); }), path, item);
}

Failure OpenLockFile(const std::string& path, int& fd, const char* item) {
  Failure failure = OpenFile(path, O_RDWR | O_CREAT | O_CLOEXEC, fd, item, 0666);
  // The second open leaves out O_CREAT, as EACCES may mean the file exists but is not writable for
  // this user. If the file is missing and the directory refused its creation, this open fails too,
  // and its failure is the one returned.
  if (failure && errno == EACCES) failure = OpenFile(path, O_RDONLY | O_CLOEXEC, fd, item);
  return failure;
}

Failure LockFile(int fd, int operation, const std::string& path, const char* item) {
  return Checked(Made(FileCall::Lock, [&] { return ::flock(fd, operation); }), path, item);
}

Failure ChangeOwner(int fd, uid_t uid, gid_t gid, const std::string& path, const char* item) {
  return Checked(Made(FileCall::Owner, [&] { return ::fchown(fd, uid, gid); }), path, item);
}

Failure ChangeMode(int fd, mode_t mode, const std::string& path, const char* item) {
  return Checked(Made(FileCall::Owner, [&] { return ::fchmod(fd, mode); }), path, item);
}

Failure OpenDirectory(const std::string& path, DIR*& dir, const char* item) {
  dir = nullptr;
  const int r = Made(FileCall::Open, [&] {
    dir = ::opendir(path.c_str());
    return dir == nullptr ? -1 : 0;
  });
  return Checked(r, path, item);
}

Failure ReadDirectory(DIR* dir, const dirent*& entry, const std::string& path, const char* item) {
  entry = nullptr;
  int err = 0;
  if (FileCallFails(FileCall::ReadDirectory, err)) {
    errno = err;
    return Failed(path, item);
  }
  // readdir returns nullptr both at the end and on an error, and leaves errno alone at the end.
  // Without this reset, an old errno would turn a normal end into a failure.
  errno = 0;
  entry = ::readdir(dir);
  if (entry == nullptr && errno != 0) return Failed(path, item);
  return {};
}

void CloseDirectory(DIR* dir) {
  // The hook is asked only so that this close counts towards an armed Close. An armed failure is
  // used up here without being reported, and the directory is closed either way.
  int err = 0;
  (void)FileCallFails(FileCall::Close, err);
  ::closedir(dir);
}

// --- the file system ----------------------------------------------------------------

namespace {

// The f_type numbers of statfs(2) (linux/magic.h).
constexpr uint32_t NfsMagic = 0x6969;
constexpr uint32_t SmbMagic = 0x517B;
constexpr uint32_t CifsMagic = 0xFF534D42;
constexpr uint32_t Smb2Magic = 0xFE534D42;
constexpr uint32_t FuseMagic = 0x65735546;

}  // namespace

int (*StatFileSystem)(const char* path, struct statfs* info) = ::statfs;

// The cast matters for values with the top bit set: 0xFF534D42 held in a signed 32-bit field is
// negative, and would not equal CifsMagic once widened to 64 bits.
FileSystemKind FileSystemKindOf(const struct statfs& info) {
  // f_type is signed on some architectures: the magic numbers are 32 bits.
  switch (static_cast<uint32_t>(info.f_type)) {
    case NfsMagic:
      return FileSystemKind::Nfs;
    case SmbMagic:
    case CifsMagic:
    case Smb2Magic:
      return FileSystemKind::Smb;
    case FuseMagic:
      return FileSystemKind::Fuse;
    default:
      return FileSystemKind::Local;
  }
}

FileSystemKind FileSystemKindAt(const char* path) {
  struct statfs info;
  // info is not filled in after a failure, so it must not be read; Local leads to no warning.
  if (StatFileSystem(path, &info) != 0) return FileSystemKind::Local;
  return FileSystemKindOf(info);
}

std::string SharedFileSystemWarning(FileSystemKind kind) {
  // Set in each case that reaches the return below; Local leaves before it. A new kind needs its
  // own case, or a null pointer would be added to the string.
  const char* what = nullptr;
  switch (kind) {
    case FileSystemKind::Local:
      return {};
    case FileSystemKind::Nfs:
      what = "an NFS file system";
      break;
    case FileSystemKind::Smb:
      what = "an SMB/CIFS file system";
      break;
    case FileSystemKind::Fuse:
      what = "a FUSE mount";
      break;
  }
  return std::string("the records directory is on ") + what +
         ": the records lock may not reach the programs of other hosts, so that two clerks on two hosts could "
         "change one record at once; let every clerk run the program on the host that holds the directory "
         "(over SSH)";
}
