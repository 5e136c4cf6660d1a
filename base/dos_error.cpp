/*
 * Maps errno values to DOS error numbers, and those numbers to short English words; for instance
 * ENOSPC gives 101, which reads "disk full".
 */
#include "base/dos_error.h"

int ErrorNumberFor(int err) {
  switch (err) {
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 101;
    case EIO:
      return 29;
    default:  // EACCES, EPERM, EROFS, EISDIR, EEXIST, ETXTBSY and the rest
      return 5;
  }
}

// Also covers numbers that ErrorNumberFor never gives, such as 30, 103 and 106. The results are
// string literals, so the caller must not free them.
const char* DosErrorWords(int n) {
  switch (n) {
    case 2:
      return "file not found";
    case 3:
      return "path not found";
    case 4:
      return "too many open files";
    case 5:
      return "access denied";
    case 29:
      return "write fault";
    case 30:
      return "read fault";
    case 100:
      return "disk read error";
    case 101:
      return "disk full";
    case 103:
      return "file not open";
    case 106:
      return "not a number";
    case 205:
      return "number too large";
    default:
      return "error";
  }
}
