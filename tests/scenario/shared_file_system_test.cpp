// DISKY/ on a network file system, faked at the statfs call: the screen
// program says so after the screens close, check says so as a warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/command.h"
#include "files/file_calls.h"
#include "shell/shell.h"
#include "support/scenario.h"

namespace {

// statfs answering with the f_type of the test.
long FakeType = 0;
int FakeStatfs(const char* path, struct statfs* info) {
  const int result = ::statfs(path, info);
  if (result == 0) info->f_type = static_cast<decltype(info->f_type)>(FakeType);
  return result;
}

class SharedFileSystemTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    real_ = StatFileSystem;
    StatFileSystem = FakeStatfs;
  }
  void TearDown() override {
    StatFileSystem = real_;
    ScenarioTest::TearDown();
  }

 private:
  int (*real_)(const char*, struct statfs*) = nullptr;
};

TEST_F(SharedFileSystemTest, TheScreenProgramSaysItAfterTheScreensClose) {
  FakeType = 0x6969;  // NFS
  EXPECT_EQ(SharedRecordsWarning(), "tvkplaty: warning: " + SharedFileSystemWarning(FileSystemKind::Nfs) + ".\n");
  console.F(10).Enter();
  ProgramExit end = RunToEnd();
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(end.output, "");
  EXPECT_EQ(end.said, SharedRecordsWarning());

  FakeType = 0xEF53;  // a local disk: nothing is said
  EXPECT_EQ(SharedRecordsWarning(), "");
  ScriptedConsole again;
  again.F(10).Enter();
  EXPECT_EQ(RunToEnd(again).said, "");
}

TEST_F(SharedFileSystemTest, CheckWarnsBeforeTheRecords) {
  FakeType = 0x65735546;  // FUSE
  WriteFileBytes("DISKY/OK", CrLfLines({"Ok", "150", "0", "", "Jan", "100", "0"}));
  Output out, err;
  CommandContext context{{}, out, err};
  EXPECT_EQ(CheckCommand(context), 0) << "a warning only";
  EXPECT_EQ(out.Text(), "DISKY: warning: " + SharedFileSystemWarning(FileSystemKind::Fuse) +
                            "\n1 record checked: 0 errors, 1 warning\n");
  EXPECT_EQ(err.Text(), "");
}

}  // namespace
