/*
 * Sorts the file system under a path into local or one of three shared kinds by the f_type number
 * statfs reports, and words the warning for a shared one. FileSystemKindAt calls statfs through
 * the replaceable pointer StatFileSystem and passes the result to FileSystemKindOf. The kind it
 * returns is what SharedFileSystemWarning takes.
 */
#include "files/file_system_kind.h"

#include <cstdint>

namespace {

// The f_type numbers of statfs(2) (linux/magic.h).
constexpr uint32_t NfsMagic = 0x6969;
constexpr uint32_t SmbMagic = 0x517B;
constexpr uint32_t CifsMagic = 0xFF534D42;
constexpr uint32_t Smb2Magic = 0xFE534D42;
constexpr uint32_t FuseMagic = 0x65735546;

}  // namespace

int (*StatFileSystem)(const char* path, struct statfs* info) = ::statfs;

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
  // A failed call may leave info unfilled, so it must not be read then.
  if (StatFileSystem(path, &info) != 0) return FileSystemKind::Local;
  return FileSystemKindOf(info);
}

std::string SharedFileSystemWarning(FileSystemKind kind) {
  // Each kind either returns or sets what: a new kind needs its own case, since appending a null
  // pointer to a string is undefined.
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
