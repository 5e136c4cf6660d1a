// DOS error numbers: what the program reports for a failed file call, and
// the retry of a call that a signal interrupts.
#pragma once

#include <cerrno>

// A file call, made again while a signal interrupts it (EINTR).
template <typename Call>
int Retried(Call call) {
  int r;
  do r = call();
  while (r < 0 && errno == EINTR);
  return r;
}

// The error number the program reports for a failed Linux file call (errno),
// as documented in the README:
//
//   ENOENT                                    2   file not found
//     (a failed open or create whose directory does not exist gives 3)
//   ENOTDIR, ENAMETOOLONG, ELOOP              3   path not found
//   EMFILE, ENFILE                            4   too many open files
//   ENOSPC, EDQUOT, EFBIG                   101   the disk took a write only in part
//   EIO                                      29   write fault (a write, close or sync)
//     (a read that fails with EIO gives 30, read fault)
//   EACCES, EPERM, EROFS, EISDIR, EEXIST,
//   ETXTBSY and every other errno             5   access denied
//
// The streams add: 5 for a directory, a pipe or a socket opened as a file and
// for Create over a file without write permission for its owner (the
// read-only mark, honoured for root too); 5 for CreateExclusive over an
// existing name; 103 for a read or write on a stream not open in that
// direction; 106 for a refused number word.
int ErrorNumberFor(int err);
