// Which kind of file system a directory is on, for the one thing that
// differs on a shared one: the records lock (an flock on a file in DISKY/)
// holds between the programs of one host, but a network file system or a
// FUSE mount may not pass it on to the programs of another host, so that two
// clerks on two hosts could change one record at once.
#pragma once

#include <sys/vfs.h>

#include <string>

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
