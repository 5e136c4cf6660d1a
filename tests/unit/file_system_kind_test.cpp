// The kind of a file system by statfs's f_type, and the warning for each kind.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "files/file_calls.h"

namespace {

// The other fields stay zero, so the kind can come from f_type alone. The cast takes whatever
// integer type the platform gives that field.
struct statfs WithType(int64_t type) {
  struct statfs info {};
  info.f_type = static_cast<decltype(info.f_type)>(type);
  return info;
}

TEST(FileSystemKind, ByTheMagicNumberOfStatfs) {
  // 64 bits hold both readings of one number: 0xFF534D42 as it stands is positive, while through
  // int32_t it becomes -11317950, and both must give Smb.
  const struct {
    int64_t type;
    FileSystemKind kind;
  } cases[] = {
      {0xEF53, FileSystemKind::Local},      // ext2, ext3, ext4
      {0x01021994, FileSystemKind::Local},  // tmpfs
      {0x794C7630, FileSystemKind::Local},  // overlay
      {0x6969, FileSystemKind::Nfs},
      {0x517B, FileSystemKind::Smb},
      {0xFF534D42, FileSystemKind::Smb},  // CIFS
      {0xFE534D42, FileSystemKind::Smb},  // SMB2
      {static_cast<int32_t>(0xFF534D42u), FileSystemKind::Smb},  // a signed 32-bit f_type
      {0x65735546, FileSystemKind::Fuse},
  };
  for (const auto& c : cases) EXPECT_EQ(FileSystemKindOf(WithType(c.type)), c.kind) << std::hex << c.type;
}

TEST(FileSystemKind, AFailedStatfsIsLocal) {
  int (*real)(const char*, struct statfs*) = StatFileSystem;
  StatFileSystem = [](const char*, struct statfs* info) {
    // Filled in despite the failure: code that ignored the -1 would answer Nfs here, not Local.
    info->f_type = 0x6969;
    errno = ENOENT;
    return -1;
  };
  // EXPECT, not ASSERT, lets a mismatch run on to the line that puts the shared pointer back;
  // otherwise later tests would call the fake.
  EXPECT_EQ(FileSystemKindAt("DISKY"), FileSystemKind::Local);
  StatFileSystem = real;
  // Now through the saved function again, with a path that does not exist.
  EXPECT_EQ(FileSystemKindAt("/no/such/directory"), FileSystemKind::Local);
}

TEST(FileSystemKind, TheWarningNamesTheKindAndTheWayOut) {
  EXPECT_EQ(SharedFileSystemWarning(FileSystemKind::Local), "");
  const struct {
    FileSystemKind kind;
    const char* words;
  } cases[] = {{FileSystemKind::Nfs, "is on an NFS file system: "},
               {FileSystemKind::Smb, "is on an SMB/CIFS file system: "},
               {FileSystemKind::Fuse, "is on a FUSE mount: "}};
  for (const auto& c : cases) {
    const std::string warning = SharedFileSystemWarning(c.kind);
    // Only fragments are compared, so the wording between them may change freely.
    EXPECT_NE(warning.find(c.words), std::string::npos) << warning;
    EXPECT_NE(warning.find("the records lock may not reach the programs of other hosts"), std::string::npos);
    EXPECT_NE(warning.find("over SSH"), std::string::npos);
  }
}

}  // namespace
