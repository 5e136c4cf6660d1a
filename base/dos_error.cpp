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
