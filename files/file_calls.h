// The file calls of the program: every call that opens, reads the status of,
// syncs, renames, links, removes, locks or truncates a file or a directory
// (the terminal's own device aside) is made here, and each gives back one
// Failure: the DOS error number (base/dos_error.h), the path and what was
// being done (item; each call has its usual word, which a caller may name
// otherwise). A call interrupted by a signal (EINTR) is made again, except
// close, which releases its descriptor whatever it says.
//
// errno is left as the failed call left it, for a caller that tells one
// failure from another (a missing file from a refused one). A test can make
// any of these calls fail (files/call_faults.h).
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>

#include <cstdint>
#include <string>

#include "base/failure.h"

// --- opening and closing --------------------------------------------------
// open(path, flags, mode); fd is -1 after a failure.
Failure OpenFile(const std::string& path, int flags, int& fd, const char* item = "open", mode_t mode = 0);
// openat(dir, name, flags, mode).
Failure OpenFileAt(int dir, const std::string& name, int flags, int& fd, const char* item = "open", mode_t mode = 0);
// close(fd): the descriptor is released even when it fails.
Failure CloseFile(int fd, const std::string& path = {}, const char* item = "close");

// --- status ------------------------------------------------------------------
Failure StatPath(const std::string& path, struct stat& st, const char* item = "stat");   // stat
Failure LstatPath(const std::string& path, struct stat& st, const char* item = "stat");  // lstat
Failure StatOpenFile(int fd, struct stat& st, const std::string& path, const char* item = "stat");  // fstat
// fstatat(dir, name, flags).
Failure StatAt(int dir, const std::string& name, struct stat& st, int flags, const char* item = "stat");
// The longest name the directory takes (pathconf _PC_NAME_MAX), or 0 when
// it does not tell.
long LongestName(const std::string& dir);
// access(path, mode).
Failure CheckAccess(const std::string& path, int mode, const char* item = "open");

// --- syncing -------------------------------------------------------------------
Failure SyncFile(int fd, const std::string& path, const char* item = "sync");      // fsync
Failure SyncFileData(int fd, const std::string& path, const char* item = "sync");  // fdatasync
// Tells the disk to start writing fd's dirty pages (sync_file_range): only a
// hint, which a device or a pipe refuses; the sync at the end reports.
void StartWriteback(int fd);

// --- names -----------------------------------------------------------------------
// rename(from, to); the failure names to.
Failure RenameFile(const std::string& from, const std::string& to, const char* item = "rename");
// renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE): never over an
// existing name (EEXIST); the failure names to.
Failure RenameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to,
                        const char* item = "rename");
// link(from, to); the failure names to.
Failure LinkFile(const std::string& from, const std::string& to, const char* item = "link");
// linkat(fromDir, from, toDir, to, 0); the failure names to.
Failure LinkFileAt(int fromDir, const std::string& from, int toDir, const std::string& to, const char* item = "link");
// unlink(path).
Failure RemoveFile(const std::string& path, const char* item = "unlink");
// The same, where a name already gone (ENOENT) is no failure.
Failure RemoveIfPresent(const std::string& path, const char* item = "unlink");
// unlinkat(dir, name, 0).
Failure RemoveFileAt(int dir, const std::string& name, const char* item = "unlink");
// rmdir(path).
Failure RemoveDirectory(const std::string& path, const char* item = "rmdir");
// mkdir(path, mode).
Failure MakeDirectory(const std::string& path, mode_t mode, const char* item = "mkdir");
// readlink(path): the link's target.
Failure ReadLink(const std::string& path, std::string& target, const char* item = "readlink");
// realpath(path): the path without links, "." or "..".
Failure ResolvePath(const std::string& path, std::string& resolved, const char* item = "resolve");

// --- the open file ------------------------------------------------------------
Failure TruncateFile(int fd, int64_t size, const std::string& path, const char* item = "truncate");  // ftruncate
// Opens a lock file for flock, creating it the first time (mode 0666 less
// the umask); a lock file of another user that may not be written opens for
// reading, which flock needs no more than (the failure of that second open
// when it fails too).
Failure OpenLockFile(const std::string& path, int& fd, const char* item = "lock");
// flock(fd, operation): LOCK_EX, LOCK_SH, with LOCK_NB or without.
Failure LockFile(int fd, int operation, const std::string& path, const char* item = "lock");
Failure ChangeOwner(int fd, uid_t uid, gid_t gid, const std::string& path, const char* item = "chown");  // fchown
Failure ChangeMode(int fd, mode_t mode, const std::string& path, const char* item = "chmod");            // fchmod

// --- directories ----------------------------------------------------------------
// opendir(path); dir is nullptr after a failure.
Failure OpenDirectory(const std::string& path, DIR*& dir, const char* item = "open");
// readdir(dir): the next entry, or nullptr at the end and after a failure.
Failure ReadDirectory(DIR* dir, const dirent*& entry, const std::string& path, const char* item = "read");
// closedir(dir).
void CloseDirectory(DIR* dir);

// --- the file system ----------------------------------------------------------------
// Which kind of file system a directory is on, for the one thing that
// differs on a shared one: the records lock (an flock on a file in DISKY/)
// holds between the programs of one host, but a network file system or a
// FUSE mount may not pass it on to the programs of another host, so that two
// clerks on two hosts could change one record at once.

enum class FileSystemKind {
  Local,  // a disk of this host, tmpfs, or a kind not known to be shared
  Nfs,
  Smb,    // SMB and CIFS
  Fuse,   // any FUSE mount (sshfs among them)
};

// The kind of the file system statfs described, by its f_type.
FileSystemKind FileSystemKindOf(const struct statfs& info);

// The statfs call FileSystemKindAt makes: ::statfs, or a test's fake one.
extern int (*StatFileSystem)(const char* path, struct statfs* info);

// The kind of the file system the directory is on; Local when statfs fails
// (a missing directory has its own message elsewhere).
FileSystemKind FileSystemKindAt(const char* path);

// The warning for the records directory on a file system of the kind, one
// sentence without a full stop at its end; empty for Local:
//   "the records directory is on an NFS file system: the records lock may
//    not reach the programs of other hosts, ..."
std::string SharedFileSystemWarning(FileSystemKind kind);
