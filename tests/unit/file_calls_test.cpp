// The file calls' test hook at work: failures made in-process at any call of
// a kind, on any thread, where the fault tests from outside cannot reach as
// well (an earlier version's marker, the journal's own thread), and the
// failure value each kind gives back.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "files/call_faults.h"
#include "files/file_calls.h"
#include "files/file_io.h"
#include "journal/journal.h"
#include "support/files.h"

namespace {

struct FileCallsTest : ::testing::Test {
  TemporaryWorkingDirectory dir;
  void TearDown() override { ClearFileCallFailures(); }
};

JournalEntry Entry(const std::string& id, int authors) {
  JournalEntry e;
  e.kind = "sale";
  e.id = id;
  e.localTime = "2026-12-23 14:05:09 +0100";
  e.record = "ATLAS";
  e.fields = {{"pieces", "5"}};
  for (int i = 0; i < authors; ++i) e.authors.push_back({"Author " + std::to_string(i), "25", "0", "75", "", "", ""});
  return e;
}

// Each kind's failure as a value: the DOS error number of its errno (a read
// fault for EIO on a read, a write fault elsewhere), the path and the call.
TEST_F(FileCallsTest, EachKindGivesItsFailure) {
  WriteFileBytes("DISKY/R", "abc");
  struct Case {
    FileCall kind;
    int err;
    int code;
    const char* item;
  };
  const Case cases[] = {{FileCall::Open, ENOENT, 2, "open"}, {FileCall::Read, EIO, 30, "read"},
                        {FileCall::Write, ENOSPC, 101, "write"}, {FileCall::Sync, EIO, 29, "sync"},
                        {FileCall::Close, EIO, 29, "close"}, {FileCall::Open, EMFILE, 4, "open"}};
  for (const Case& c : cases) {
    FailFileCall(c.kind, 1, c.err);
    int fd = -1;
    Failure f = OpenFile("DISKY/R", O_RDWR | O_CLOEXEC, fd);
    if (!f) {
      char byte;
      size_t got = 0;
      f = ReadSome(fd, &byte, 1, got, "DISKY/R");
      if (!f) f = WriteAll(fd, "x", "DISKY/R");
      if (!f) f = SyncFile(fd, "DISKY/R");
      if (!f) f = CloseFile(fd, "DISKY/R");
      else (void)CloseFile(fd);
    }
    EXPECT_EQ(f.code, c.code) << c.item;
    EXPECT_EQ(f.path, "DISKY/R") << c.item;
    EXPECT_EQ(f.item, c.item);
    EXPECT_EQ(errno, c.err) << c.item;  // left for a caller that tells failures apart
  }
  // Only the nth call fails: the second stat after arming.
  struct stat st;
  FailFileCall(FileCall::Status, 2, EACCES);
  EXPECT_FALSE(StatPath("DISKY/R", st));
  EXPECT_EQ(StatPath("DISKY/R", st).code, 5);
  EXPECT_FALSE(StatPath("DISKY/R", st));
}

// A marker of an earlier version holds its entry itself; settling it copies
// the entry in. Whichever call of the settling fails, the marker stays, and
// settling again journals the entry exactly once.
TEST_F(FileCallsTest, EarlierMarkerSettledOnceWhereverItFails) {
  const FileCall kinds[] = {FileCall::Open,   FileCall::Status, FileCall::Read, FileCall::Write,
                            FileCall::Sync,   FileCall::Close,  FileCall::Truncate, FileCall::Remove};
  int failuresSeen = 0;
  for (FileCall kind : kinds) {
    for (int nth = 1; nth <= 12; ++nth) {
      ASSERT_FALSE(SyncDirectory("DISKY"));
      (void)RemoveIfPresent(JournalPath);
      ASSERT_FALSE(AppendToJournal(EntryText(Entry("first", 1))));
      const auto size = static_cast<int64_t>(ReadFileBytes(JournalPath).size());
      WriteFileBytes(PendingPath, "PENDING\t" + std::to_string(size) + "\t-\n" + EntryText(Entry("second", 3)));
      PendingMarker m;
      bool whole = false;
      ASSERT_FALSE(ReadPending(m, whole));
      ASSERT_TRUE(whole);

      FailFileCall(kind, nth, EIO);
      const Failure failed = SettlePending(m, nullptr);
      ClearFileCallFailures();
      if (failed) {
        ++failuresSeen;
        EXPECT_NE(failed.code, 0);
        EXPECT_FALSE(failed.path.empty());
        // Failed before the marker went: it is there to be settled again.
        if (FileExists(PendingPath)) {
          ASSERT_FALSE(ReadPending(m, whole));
          ASSERT_TRUE(whole);
          ASSERT_FALSE(SettlePending(m, nullptr));
        }
      }
      EXPECT_FALSE(FileExists(PendingPath));
      JournalReader reader;
      ASSERT_FALSE(reader.Open());
      std::vector<std::string> ids;
      JournalEntry e;
      ReadStatus s;
      while ((s = reader.Next(e)) == ReadStatus::Entry) ids.push_back(e.id);
      EXPECT_EQ(s, ReadStatus::End);
      EXPECT_EQ(ids, (std::vector<std::string>{"first", "second"})) << static_cast<int>(kind) << " " << nth;
    }
  }
  EXPECT_GT(failuresSeen, 10);  // the calls of the settling were reached
}

// A write of the journal that fails while author lines are given comes
// back to the caller as the journal's write failure; the journal is cut back
// and the marker goes.
TEST_F(FileCallsTest, WriteFailureOfTheJournalReachesTheCaller) {
  ASSERT_FALSE(AppendToJournal(""));
  const std::string before = ReadFileBytes(JournalPath);
  PendingWriter w;
  ASSERT_FALSE(w.Create(""));
  FailFileCall(FileCall::Write, 1, ENOSPC);
  EntryWriter entry;
  Failure f = w.Write(entry.Begin("sale", "id", "2026-12-24 14:00:00 +0100", "R"));
  for (int i = 0; i < 200000 && !f; ++i) {
    f = w.AuthorLine("Author " + std::to_string(i), " 2.50000000000000E+0001", "0", " 1.00000000000000E+0001", {},
                     {}, {});
    entry.CountLine();
  }
  std::string check;
  if (!f) f = w.EntryCheck(check);
  EXPECT_EQ(f.code, 101);
  EXPECT_EQ(f.path, JournalPath);
  EXPECT_EQ(f.item, "write");
  w.Abandon();
  EXPECT_EQ(ReadFileBytes(JournalPath), before);
  EXPECT_FALSE(FileExists(PendingTempPath));
}

}  // namespace
