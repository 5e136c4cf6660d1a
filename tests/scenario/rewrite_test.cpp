// The record replaced by its new content: the read-only mark, the mode, the
// owner and a symbolic link kept, a stale TempFile dropped. Failures under
// load, kills and a second program are in tests/fault.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scenario.h"

namespace {

// Price 120, no pieces sold, one author with a share of 50 and a balance of 0.
const std::string Before = CrLfLines({"K", "120", "0", "", "A", " 5.00000000000000E+0001", "0"});
// Ten pieces credit (120 - 20) x 10 x 50 / 100 = 500, so the count becomes 10 and the balance
// 5E+2; the other lines must come through unchanged.
const std::string After =
    CrLfLines({"K", "120", "10", "", "A", " 5.00000000000000E+0001", " 5.00000000000000E+0002"});

class RewriteTest : public ScenarioTest {
 protected:
  // F4 on DISKY/name, 10 pieces.
  ScenarioResult SellTen(const std::string& name) {
    // The keys are queued first and played by Run. The directory is read afresh on each call
    // because a rewrite can change the order in which readdir gives the names.
    console.F(4);
    DIR* dir = opendir("DISKY");
    for (dirent* entry; (entry = readdir(dir)) != nullptr;) {
      std::string n = entry->d_name;
      if (n[0] == '.') continue;
      if (n == name) break;
      struct stat st;
      // stat follows links, so a link to a regular file costs a SPACE too, while subdirectories
      // cost none.
      if (stat(("DISKY/" + n).c_str(), &st) == 0 && S_ISREG(st.st_mode)) console.Space();
    }
    closedir(dir);
    console.Enter().Line("10");
    return Run();
  }
  static struct stat Stat(const char* path) {
    // lstat looks at the link itself, which the test of the linked record needs. The zeroed struct
    // gives defined values even when the call fails.
    struct stat st {};
    EXPECT_EQ(lstat(path, &st), 0) << path;
    return st;
  }
};

TEST_F(RewriteTest, AReadOnlyRecordIsRefusedBeforeAnythingIsCreated) {
  ASSERT_EQ(geteuid(), 0u) << "run as root here, where the permission bits alone would not stop a write";
  // None of these modes has a write bit; 0044 also takes reading away from the owner.
  for (mode_t mode : {0444, 0555, 0044}) {
    SCOPED_TRACE(mode);
    TearDown();
    SetUp();
    WriteFileBytes("DISKY/R", Before);
    ASSERT_EQ(chmod("DISKY/R", mode), 0);
    ScenarioResult r = SellTen("R");
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exit.code, 5);
    // The first 21 characters reach just past "at ", so the address that follows is not compared.
    EXPECT_EQ(r.exit.output.substr(0, 21), "Runtime error 005 at ");
    EXPECT_EQ(ReadFileBytes("DISKY/R"), Before);
    EXPECT_EQ(Stat("DISKY/R").st_mode & 07777, mode);
    EXPECT_EQ(DirectoryNames("DISKY"), std::vector<std::string>{"R"}) << "no lock file, no TempFile";
  }
}

TEST_F(RewriteTest, TheRecordKeepsItsModeAndOwner) {
  WriteFileBytes("DISKY/R", Before);
  ASSERT_EQ(chmod("DISKY/R", 0640), 0);
  // Ids unlike those of the root process show whether the owner was carried over: a file newly
  // made by root would not get uid 1234 by itself.
  ASSERT_EQ(chown("DISKY/R", 1234, 4321), 0);
  const ino_t oldInode = Stat("DISKY/R").st_ino;
  EXPECT_TRUE(SellTen("R").waitingForKey);
  EXPECT_EQ(ReadFileBytes("DISKY/R"), After);
  struct stat st = Stat("DISKY/R");
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 4321u);
  EXPECT_NE(st.st_ino, oldInode) << "replaced, not rewritten in place";
  EXPECT_EQ(DirectoryNames("DISKY"), (std::vector<std::string>{".tvkplaty", ".tvkplaty.lock", "R"}));
}

TEST_F(RewriteTest, ALinkedRecordIsReplacedAtItsTargetAndStaysALink) {
  ASSERT_EQ(mkdir("jinde", 0755), 0);
  WriteFileBytes("jinde/R", Before);
  // A relative link is resolved from the directory that holds it, hence the "../" although the
  // test stands above DISKY.
  ASSERT_EQ(symlink("../jinde/R", "DISKY/ODKAZ"), 0);
  EXPECT_TRUE(SellTen("ODKAZ").waitingForKey);
  EXPECT_TRUE(S_ISLNK(Stat("DISKY/ODKAZ").st_mode));
  EXPECT_EQ(ReadFileBytes("jinde/R"), After);
  EXPECT_EQ(DirectoryNames("DISKY"), (std::vector<std::string>{".tvkplaty", ".tvkplaty.lock", "ODKAZ"}));
  EXPECT_EQ(DirectoryNames("jinde"), std::vector<std::string>{"R"});
}

TEST_F(RewriteTest, AStaleTempFileIsReplacedAndNothingIsLeft) {
  WriteFileBytes("DISKY/R", Before);
  // Far longer than the record, so any byte kept from the old file would show in the comparison.
  WriteFileBytes("DISKY/tvkplaty.tmp", std::string(100000, 'x'));  // left by a killed program
  ASSERT_EQ(chmod("DISKY/tvkplaty.tmp", 0444), 0);
  EXPECT_TRUE(SellTen("R").waitingForKey);
  EXPECT_EQ(ReadFileBytes("DISKY/R"), After);
  EXPECT_EQ(DirectoryNames("DISKY"), (std::vector<std::string>{".tvkplaty", ".tvkplaty.lock", "R"}));
}

TEST_F(RewriteTest, ARecordThatVanishedAfterTheChooserStopsTheProgramWithNothingLeft) {
  WriteFileBytes("DISKY/R", Before);
  // R is the only name, so ENTER takes it without SPACE. The file goes after that choice and
  // before the count is typed.
  console.F(4).Enter().Then([] { std::filesystem::remove("DISKY/R"); }).Line("10");
  ScenarioResult r = Run();
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.exit.code, 2);
  EXPECT_TRUE(DirectoryNames("DISKY").empty());
}

TEST_F(RewriteTest, RepeatedSalesAddUp) {
  WriteFileBytes("DISKY/R", Before);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SellTen("R").waitingForKey);
  // Each sale starts from the record the last one wrote: pieces 10, 20, 30 and balance 500, 1000,
  // 1500.
  EXPECT_EQ(ReadFileBytes("DISKY/R"),
            CrLfLines({"K", "120", "30", "", "A", " 5.00000000000000E+0001", " 1.50000000000000E+0003"}));
}

}  // namespace
