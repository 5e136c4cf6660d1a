// The statement archive's names, putting a statement in it, replacing
// print.txt, and recovery deciding from the record what an interrupted
// operation did.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "records/content_digest.h"
#include "journal/journal.h"
#include "records/record_layout.h"
#include "journal/recovery.h"
#include "journal/statement_archive.h"
#include "support/files.h"
#include "support/journal_entries.h"
#include "support/older_journal.h"

namespace {

constexpr std::time_t When = 1798074309;  // 2026-12-24T01:05:09Z

TEST(ArchiveNames, MadeAndReadBack) {
  const std::string name = ArchiveName(When, 1, "ATLAS");
  EXPECT_EQ(name, "2026-12-24T01-05-09Z-001 ATLAS.txt");
  std::time_t when = 0;
  int sequence = 0;
  std::string record;
  ASSERT_TRUE(ParseArchiveName(name, when, sequence, record));
  EXPECT_EQ(when, When);
  EXPECT_EQ(sequence, 1);
  EXPECT_EQ(record, "ATLAS");
  ASSERT_TRUE(ParseArchiveName(ArchiveName(When, 1234, "A B.DAT"), when, sequence, record));
  EXPECT_EQ(sequence, 1234);
  EXPECT_EQ(record, "A B.DAT");
  for (const char* bad : {"", ".tmp-2026-12-24T01-05-09Z-001 ATLAS.txt", "2026-12-24T01-05-09Z-01 ATLAS.txt",
                          "2026-12-24T01-05-09Z-001 .txt", "2026-12-24 01-05-09Z-001 ATLAS.txt",
                          "2026-12-24T01-05-09Z-001 ATLAS"})
    EXPECT_FALSE(ParseArchiveName(bad, when, sequence, record)) << bad;
  // Names sort by time.
  EXPECT_LT(ArchiveName(When, 2, "B"), ArchiveName(When + 1, 1, "A"));
}

class ArchiveFiles : public ::testing::Test {
 protected:
  TemporaryWorkingDirectory work;

  // A statement under way for record at When, its name chosen.
  std::string Prepare(const std::string& record, const std::string& text) {
    std::string name;
    EXPECT_FALSE(ChooseArchiveName(When, record, name));
    WriteFileBytes(StatementTempPath, text);
    return name;
  }
};

// Two payouts in one second get two names, and an archived statement is
// never replaced.
TEST_F(ArchiveFiles, NamesNeverRepeatAndNothingIsOverwritten) {
  const std::string first = Prepare("ATLAS", "one");
  EXPECT_EQ(first, ArchiveName(When, 1, "ATLAS"));
  ASSERT_FALSE(ArchiveStatement(first));
  const std::string second = Prepare("ATLAS", "two");
  EXPECT_EQ(second, ArchiveName(When, 2, "ATLAS"));
  ASSERT_FALSE(ArchiveStatement(second));
  EXPECT_EQ(ReadFileBytes(ArchivePath(first)), "one");
  EXPECT_EQ(ReadFileBytes(ArchivePath(second)), "two");
  // Done again after an interruption: nothing changes.
  EXPECT_FALSE(ArchiveStatement(first));
  EXPECT_EQ(ReadFileBytes(ArchivePath(first)), "one");
  EXPECT_EQ(Prepare("ATLAS", "three"), ArchiveName(When, 3, "ATLAS"));
  // A temporary statement whose name another file has taken stays where it is.
  WriteFileBytes(StatementTempPath, "other");
  EXPECT_EQ(ArchiveStatement(first).code, 5);
  EXPECT_EQ(ReadFileBytes(ArchivePath(first)), "one");
  EXPECT_EQ(ReadFileBytes(StatementTempPath), "other");
}

// Linked already, the temporary name not yet removed (an interrupted link
// and unlink): finishing removes only the second name.
TEST_F(ArchiveFiles, InterruptedLinkIsFinished) {
  const std::string name = Prepare("ATLAS", "one");
  ASSERT_EQ(::link(StatementTempPath, ArchivePath(name).c_str()), 0);
  ASSERT_FALSE(ArchiveStatement(name));
  EXPECT_FALSE(FileExists(StatementTempPath));
  EXPECT_EQ(ReadFileBytes(ArchivePath(name)), "one");
}

TEST_F(ArchiveFiles, PrintFileReplacedKeepingModeAndLink) {
  const std::string name = Prepare("ATLAS", "statement\r\n---");
  ASSERT_FALSE(ArchiveStatement(name));
  // No print.txt yet: a new one.
  ASSERT_FALSE(ReplacePrintFile(name));
  EXPECT_EQ(ReadFileBytes("print.txt"), "statement\r\n---");
  // A mode of its own is kept.
  ASSERT_EQ(::chmod("print.txt", 0640), 0);
  WriteFileBytes(StatementTempPath, "second");
  ASSERT_FALSE(ArchiveStatement("second"));
  ASSERT_FALSE(ReplacePrintFile("second"));
  struct stat st;
  ASSERT_EQ(::stat("print.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFileBytes("print.txt"), "second");
  // A link stays a link; its target gets the statement.
  ASSERT_EQ(::mkdir("out", 0755), 0);
  ASSERT_EQ(::rename("print.txt", "out/real.txt"), 0);
  ASSERT_EQ(::symlink("out/real.txt", "print.txt"), 0);
  ASSERT_FALSE(ReplacePrintFile(name));
  ASSERT_EQ(::lstat("print.txt", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileBytes("out/real.txt"), "statement\r\n---");
  EXPECT_EQ(DirectoryNames("out"), std::vector<std::string>{"real.txt"});
  // The read-only mark refuses, before and at the replacement.
  ASSERT_EQ(::chmod("out/real.txt", 0444), 0);
  EXPECT_EQ(CheckPrintFile().code, 5);
  EXPECT_EQ(ReplacePrintFile("second").code, 5);
  EXPECT_EQ(ReadFileBytes("out/real.txt"), "statement\r\n---");
}

// A FIFO that a printer reads is written in place.
TEST_F(ArchiveFiles, PrintFifoIsWrittenInPlace) {
  const std::string name = Prepare("ATLAS", "to the printer");
  ASSERT_FALSE(ArchiveStatement(name));
  ASSERT_EQ(::mkfifo("print.txt", 0644), 0);
  std::string got;
  std::thread printer([&] { got = ReadFileBytes("print.txt"); });
  EXPECT_FALSE(ReplacePrintFile(name));
  printer.join();
  EXPECT_EQ(got, "to the printer");
  struct stat st;
  ASSERT_EQ(::lstat("print.txt", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// --- recovery ---------------------------------------------------------------

class Recovery : public ::testing::Test {
 protected:
  TemporaryWorkingDirectory work;
  const std::string oldRecord = CrLfLines({"Hra", "250", "120", "", "Jan", " 6.00000000000000E+0001", "16560"});
  const std::string newRecord = CrLfLines({"Hra", "250", "120", "", "Jan", " 6.00000000000000E+0001", "0"});
  std::string statement;

  static std::string Digest(const std::string& bytes, bool older) {
    if (older) return OlderDigest(bytes);
    ContentDigest d;
    d.Add(bytes);
    return d.Hex();
  }

  // A payout of DISKY/HRA stopped right after its marker was put in place:
  // the TempFile and the temporary statement complete, the record old. Its
  // entry's digests and check those of this version, or of the earlier ones.
  void Interrupted(bool older = false) {
    WriteFileBytes("DISKY/HRA", oldRecord);
    ASSERT_FALSE(AppendToJournal(""));
    ASSERT_FALSE(ChooseArchiveName(When, "HRA", statement));
    WriteFileBytes(StatementTempPath, "Tivorka platy\r\n...");
    WriteFileBytes(TempFilePath, newRecord);
    EntryWriter w;
    PendingWriter p;
    ASSERT_FALSE(p.Create(StatementTempPath));
    std::string lines;
    for (const std::string& line :
         {w.Begin("payout", "id-1", "2026-12-24 02:05:09 +0100", "HRA"), w.Field("digest-before", Digest(oldRecord, older)),
          w.Field("statement", statement),
          w.Author({"Jan", " 6.00000000000000E+0001", " 1.65600000000000E+0004", "0", "16510", "50", "0"}),
          w.Field("digest-after", Digest(newRecord, older))}) {
      lines += line;
      ASSERT_FALSE(p.Write(line));
    }
    const std::string end = w.End();
    ASSERT_FALSE(p.Commit(older ? OlderEndLine(lines, end) : end));
  }

  std::vector<JournalEntry> Journal() { return JournalEntries(); }
};

TEST_F(Recovery, NothingPendingIsNothingToDo) {
  RecoveryReport report;
  EXPECT_FALSE(SettleInterrupted(When, report));
  EXPECT_FALSE(report.settled);
  EXPECT_EQ(UnsettledOperationWarning(), "");
}

TEST_F(Recovery, BeforeTheCommitPointNothingHappened) {
  Interrupted();
  EXPECT_NE(UnsettledOperationWarning().find("payout of HRA"), std::string::npos);
  RecoveryReport report;
  ASSERT_FALSE(SettleInterrupted(When, report));
  EXPECT_EQ(report.outcome, "not-made");
  EXPECT_EQ(ReadFileBytes("DISKY/HRA"), oldRecord);
  EXPECT_FALSE(FileExists(TempFilePath));
  EXPECT_FALSE(PendingExists());
  EXPECT_TRUE(DirectoryNames(StatementsDirectory).empty());
  EXPECT_FALSE(FileExists("print.txt"));
  auto entries = Journal();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, "recovery");
  EXPECT_EQ(entries[0].Field("settles"), "id-1");
  EXPECT_EQ(entries[0].Field("outcome"), "not-made");
}

TEST_F(Recovery, AfterTheCommitPointEverythingFollows) {
  Interrupted();
  ASSERT_EQ(::rename(TempFilePath, "DISKY/HRA"), 0);  // the commit point
  for (int again = 0; again < 2; ++again) {  // settled once; a second run finds nothing
    RecoveryReport report;
    ASSERT_FALSE(SettleInterrupted(When, report));
    EXPECT_EQ(report.settled, again == 0);
    if (again == 0) {
      EXPECT_EQ(report.outcome, "finished");
      EXPECT_EQ(report.statement, statement);
    }
  }
  EXPECT_EQ(ReadFileBytes("DISKY/HRA"), newRecord);
  EXPECT_EQ(ReadFileBytes(ArchivePath(statement)), "Tivorka platy\r\n...");
  EXPECT_EQ(ReadFileBytes("print.txt"), "Tivorka platy\r\n...");
  auto entries = Journal();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].kind, "payout");
  ASSERT_EQ(entries[0].authors.size(), 1u);
  EXPECT_EQ(entries[0].authors[0].paid, "16510");
  EXPECT_EQ(entries[1].Field("outcome"), "finished");
}

// An operation an earlier version left interrupted is judged by the digests
// of its entry, made by that version's algorithm: not made before the
// commit point, finished after it.
TEST_F(Recovery, AnEarlierVersionsOperationIsJudgedByItsOwnDigests) {
  for (bool committed : {false, true}) {
    TemporaryWorkingDirectory again;
    Interrupted(true);
    if (committed) {
      ASSERT_EQ(::rename(TempFilePath, "DISKY/HRA"), 0);
    }
    RecoveryReport report;
    ASSERT_FALSE(SettleInterrupted(When, report));
    EXPECT_EQ(report.outcome, committed ? "finished" : "not-made");
    EXPECT_EQ(ReadFileBytes("DISKY/HRA"), committed ? newRecord : oldRecord);
    EXPECT_FALSE(PendingExists());
    auto entries = Journal();  // the earlier entry, with its older check, and this version's note
    ASSERT_EQ(entries.size(), committed ? 2u : 1u);
    EXPECT_EQ(entries.back().Field("outcome"), committed ? "finished" : "not-made");
  }
}

// A record renamed in the case of its letters only (HRA to hra) is the same
// record: a payout past its commit point is finished, one before it was not made.
TEST_F(Recovery, ARecordRenamedInCaseIsTheSameRecord) {
  Interrupted();
  ASSERT_EQ(::rename(TempFilePath, "DISKY/HRA"), 0);  // the commit point
  ASSERT_EQ(::rename("DISKY/HRA", "DISKY/hra"), 0);
  RecoveryReport report;
  ASSERT_FALSE(SettleInterrupted(When, report));
  EXPECT_EQ(report.outcome, "finished");
  EXPECT_EQ(ReadFileBytes("DISKY/hra"), newRecord);
  EXPECT_EQ(ReadFileBytes(ArchivePath(statement)), "Tivorka platy\r\n...");
  EXPECT_FALSE(FileExists(std::string(StatementsDirectory) + "/.unsettled-" + statement));
  auto entries = Journal();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].authors[0].paid, "16510");
  EXPECT_EQ(entries[1].Field("outcome"), "finished");
}

TEST_F(Recovery, ARecordRenamedInCaseBeforeTheCommitPointWasNotPaid) {
  Interrupted();
  ASSERT_EQ(::rename("DISKY/HRA", "DISKY/Hra"), 0);
  RecoveryReport report;
  ASSERT_FALSE(SettleInterrupted(When, report));
  EXPECT_EQ(report.outcome, "not-made");
  EXPECT_EQ(ReadFileBytes("DISKY/Hra"), oldRecord);
  EXPECT_TRUE(Journal().back().Field("outcome") == "not-made");
}

TEST_F(Recovery, RecordChangedByHandIsLeftAlone) {
  Interrupted();
  WriteFileBytes("DISKY/HRA", oldRecord + CrLfLines({"", "Eva", " 1.00000000000000E+0001", "5"}));
  const std::string edited = ReadFileBytes("DISKY/HRA");
  RecoveryReport report;
  ASSERT_FALSE(SettleInterrupted(When, report));
  EXPECT_EQ(report.outcome, "changed-by-hand");
  EXPECT_EQ(ReadFileBytes("DISKY/HRA"), edited);
  const std::string kept = std::string(StatementsDirectory) + "/.unsettled-" + statement;
  EXPECT_EQ(ReadFileBytes(kept), "Tivorka platy\r\n...");
  EXPECT_FALSE(PendingExists());
  auto entries = Journal();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Field("leftover"), kept);
}

// A marker that was still being written: the operation never reached its
// commit point; its temporary statement and what it wrote of its entry go.
TEST_F(Recovery, UnfinishedMarkerIsRemoved) {
  ASSERT_FALSE(AppendToJournal(""));
  const std::string journal = ReadFileBytes(JournalPath);
  ASSERT_FALSE(ChooseArchiveName(When, "HRA", statement));
  WriteFileBytes(StatementTempPath, "half");
  // As a program stopped there leaves it (a writer would clean up after itself).
  const std::string marker = "PENDING\t" + std::to_string(journal.size()) + "\tDISKY/.tvkplaty/statement.tmp\n";
  WriteFileBytes(PendingTempPath, marker);
  WriteFileBytes(JournalPath, journal + "BEGIN\tpayout\tid-1\t" + std::string(70000, 'x'));
  RecoveryReport report;
  ASSERT_FALSE(SettleInterrupted(When, report));
  EXPECT_FALSE(report.settled);
  EXPECT_FALSE(FileExists(PendingTempPath));
  EXPECT_FALSE(FileExists(StatementTempPath));
  EXPECT_EQ(ReadFileBytes(JournalPath), journal);
}

}  // namespace
