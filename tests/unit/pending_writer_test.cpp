// The pending marker's writer putting an entry into the journal: its blocks
// written on a thread of the writer's own while the caller makes the next,
// each byte once and in order, the check of exactly those bytes, a failed
// write never lost and nothing written after it, and the journal cut back
// only once the block in hand is out.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "files/call_faults.h"
#include "journal/journal.h"
#include "journal/pending_writer.h"
#include "support/files.h"

namespace {

struct PendingWriterTest : ::testing::Test {
  TemporaryWorkingDirectory dir;
  std::string before;  // the journal before the entry
  void SetUp() override {
    ASSERT_FALSE(AppendToJournal(""));
    before = ReadFileBytes(JournalPath);
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before.back(), '\n');  // no lead: the entry's first byte is the journal's next
  }
  void TearDown() override { ClearFileCallFailures(); }
};

// The threads of this process.
int Threads() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// Bytes of the entry whose every block differs from the others.
std::string Piece(size_t size, size_t at) {
  std::string piece(size, 'a');
  for (size_t i = 0; i < size; ++i) piece[i] = static_cast<char>('a' + (at + i) / 997 % 26);
  piece.back() = '\n';
  return piece;
}

// An entry written in pieces of every size (from a byte to over two blocks)
// is in the journal byte for byte once EntryCheck returns, its check is the
// hash of those bytes, and a thread is started only for an entry of more
// than one block.
TEST_F(PendingWriterTest, EveryByteWrittenOnceInOrderAndChecked) {
  struct Case {
    size_t piece;
    size_t total;
    bool thread;
  } cases[] = {
      {1, 100, false},
      {1000, PendingWriter::BlockSize - 1, false},
      {1024, PendingWriter::BlockSize, true},  // one full block is handed on
      {777, 5 * PendingWriter::BlockSize + 3, true},
      {2 * PendingWriter::BlockSize + 5, 7 * PendingWriter::BlockSize, true},
      {4099, 2 * PendingWriter::BlocksQueued * PendingWriter::BlockSize, true},  // the queue full
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.piece) + " " + std::to_string(c.total));
    const int threadsBefore = Threads();
    std::string text;
    {
      PendingWriter w;
      ASSERT_FALSE(w.Create(""));
      while (text.size() < c.total) {
        const std::string piece = Piece(std::min(c.piece, c.total - text.size()), text.size());
        text += piece;
        ASSERT_FALSE(w.Write(piece));
      }
      std::string check;
      ASSERT_FALSE(w.EntryCheck(check));
      EXPECT_EQ(ReadFileBytes(JournalPath), before + text);
      EXPECT_EQ(check, HashHex(text));
      EXPECT_EQ(Threads() > threadsBefore, c.thread);
      // Further bytes go on from there, into the same check.
      ASSERT_FALSE(w.Write("x\n"));
      ASSERT_FALSE(w.EntryCheck(check));
      EXPECT_EQ(check, HashHex(text + "x\n"));
      EXPECT_EQ(w.Written().entryLength, static_cast<int64_t>(text.size() + 2));
    }  // abandoned
    EXPECT_EQ(ReadFileBytes(JournalPath), before);
  }
}

// A failed write of any block comes back with its words by the next block
// handed on or by EntryCheck, and again at every later call; the blocks
// before it are in the journal and nothing after it; Abandon cuts the
// journal back.
TEST_F(PendingWriterTest, AFailedBlockIsNeverLostAndEndsTheWriting) {
  constexpr size_t Blocks = PendingWriter::BlocksQueued + 4;
  for (size_t failing : {size_t{1}, size_t{2}, PendingWriter::BlocksQueued + 1, Blocks}) {
    SCOPED_TRACE(failing);
    PendingWriter w;
    ASSERT_FALSE(w.Create(""));
    FailFileCall(FileCall::Write, static_cast<int>(failing), ENOSPC);
    Failure f;
    size_t given = 0;
    while (!f && given < Blocks * PendingWriter::BlockSize) {
      f = w.Write(Piece(1024, given));
      given += 1024;
    }
    // Seen as soon as the blocks queued behind it are handed on.
    EXPECT_LE(given, (failing + PendingWriter::BlocksQueued) * PendingWriter::BlockSize);
    std::string check;
    if (!f) f = w.EntryCheck(check);
    EXPECT_EQ(f.code, 101);
    EXPECT_EQ(f.path, JournalPath);
    EXPECT_EQ(f.item, "write");
    const Failure again = w.EntryCheck(check);
    EXPECT_EQ(again.code, 101);
    EXPECT_EQ(again.item, "write");
    EXPECT_EQ(w.Write("x\n").code, 101);
    ClearFileCallFailures();
    EXPECT_EQ(ReadFileBytes(JournalPath).size(), before.size() + (failing - 1) * PendingWriter::BlockSize);
    w.Abandon();
    EXPECT_EQ(ReadFileBytes(JournalPath), before);
    EXPECT_FALSE(FileExists(PendingTempPath));
  }
}

// Abandoned while blocks are still being written: the journal is cut back
// after the last of them, so that none lands beyond the cut.
TEST_F(PendingWriterTest, AbandonedWithABlockInHandLeavesTheJournal) {
  for (int round = 0; round < 20; ++round) {
    PendingWriter w;
    ASSERT_FALSE(w.Create(""));
    for (size_t given = 0; given < 3 * PendingWriter::BlockSize; given += 4096) ASSERT_FALSE(w.Write(Piece(4096, given)));
    w.Abandon();
    ASSERT_EQ(ReadFileBytes(JournalPath), before) << round;
    ASSERT_FALSE(FileExists(PendingTempPath));
  }
}

}  // namespace
