// The test hook of the file calls: a test makes the nth call of a kind (from
// now on, on any thread) fail with an errno, without it being made, to show
// what the caller does with the failure. A program never arms it.
#pragma once

// The kinds of file call, as the calls in files/file_calls.h count them.
enum class FileCall {
  Open,           // open, openat, opendir
  Close,          // close, closedir (the descriptor is released all the same)
  Status,         // stat, lstat, fstat, fstatat, access
  Sync,           // fsync, fdatasync, sync_file_range
  Rename,         // rename, renameat2
  Link,           // link
  Remove,         // unlink, rmdir
  MakeDirectory,  // mkdir
  Truncate,       // ftruncate
  Lock,           // flock
  Owner,          // fchown, fchmod
  Resolve,        // readlink, realpath
  ReadDirectory,  // readdir
  Read,           // read, pread
  Write,          // write
  Count
};

// Arms the hook: the nth call of kind from now on (1: the next one) fails
// with err. Arming a kind again replaces what it was armed with.
void FailFileCall(FileCall kind, int nth, int err);
// Disarms every kind.
void ClearFileCallFailures();

// For the file calls: whether this call of kind is the one to fail, and with
// which errno (err). One relaxed load when nothing is armed.
bool FileCallFails(FileCall kind, int& err);
