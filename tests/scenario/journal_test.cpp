// The journal, the statement archive and recovery as the screens use them:
// what F2, F4 and F7 journal, that every statement is kept, that a journal
// that cannot be written stops an operation before anything changes, and that
// a payout interrupted after its commit point is completed at the next start
// and told after the screens close.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "records/content_digest.h"
#include "journal/journal.h"
#include "journal/journalled_change.h"
#include "records/record_layout.h"
#include "records/rewrite.h"
#include "journal/recovery.h"
#include "journal/statement_archive.h"
#include "shell/runtime_error.h"
#include "support/scenario.h"

namespace {

const std::string HraRecord = CrLfLines({
    "Hra", "250", "120",
    "", "Jan Novak", " 6.00000000000000E+0001", " 1.65600000000000E+0004",
    "", "Eva Mala", " 2.50000000000000E+0000", " 7.25000000000000E+0000",
});

std::vector<JournalEntry> JournalEntries() {
  std::vector<JournalEntry> entries;
  JournalReader reader;
  EXPECT_FALSE(reader.Open());
  for (JournalEntry e; reader.Next(e) == ReadStatus::Entry; e = {}) entries.push_back(e);
  return entries;
}

std::vector<std::string> Kinds(const std::vector<JournalEntry>& entries) {
  std::vector<std::string> kinds;
  for (const JournalEntry& e : entries) kinds.push_back(e.kind);
  return kinds;
}

// The lines of a record, without their CR LF.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = bytes.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(bytes.substr(from, at - from));
  return lines;
}

std::string Digest(const std::string& path) {
  std::string hex;
  EXPECT_FALSE(DigestOfFile(path, hex));
  return hex;
}

// Nothing unsettled: no marker, no temporary statement, no TempFile.
void ExpectSettled() {
  EXPECT_FALSE(FileExists(PendingPath));
  EXPECT_FALSE(FileExists(PendingTempPath));
  EXPECT_FALSE(FileExists(StatementTempPath));
  EXPECT_FALSE(FileExists(EarlierStatementTempPath));
  EXPECT_FALSE(FileExists(TempFilePath));
}

// In the file chooser: SPACE past the names before name (in the directory's
// own order, as the chooser shows them), then ENTER.
void Choose(ScriptedConsole& console, const std::string& name) {
  int before = 0;
  if (DIR* dir = opendir("DISKY")) {
    while (dirent* entry = readdir(dir)) {
      const std::string n = entry->d_name;
      if (n == name) break;
      if (n[0] != '.') ++before;
    }
    closedir(dir);
  }
  for (int i = 0; i < before; ++i) console.Space();
  console.Enter();
}

class JournalTest : public ScenarioTest {
 protected:
  // F4 on the only record, the pieces, then F3 F7 on it, at a fixed clock.
  void SellAndPayOut(const std::string& pieces) {
    console.F(4).Enter().Line(pieces);
    console.F(3).Enter().Then([this] { console.SetClock(2026, 12, 23, 14, 5, 9); }).F(7).Enter();
  }
};

TEST_F(JournalTest, ASaleAndAPayoutAreJournalledInTheRecordsOwnForms) {
  WriteFileBytes("DISKY/HRA", HraRecord);
  SellAndPayOut("2");
  RunToIdle();
  ExpectSettled();

  const std::vector<JournalEntry> entries = JournalEntries();
  ASSERT_EQ(Kinds(entries), (std::vector<std::string>{"sale", "payout"}));
  const JournalEntry &sale = entries[0], &payout = entries[1];
  EXPECT_EQ(sale.record, "HRA");
  EXPECT_EQ(sale.Field("pieces"), "2");
  EXPECT_EQ(sale.Field("price"), "250");
  EXPECT_EQ(sale.Field("sold-before"), "120");
  EXPECT_EQ(sale.Field("sold-after"), "122");
  // The chain: the sale starts from the record as it was, the payout from
  // what the sale wrote, and ends with the record as it is now.
  ContentDigest before;
  before.Add(HraRecord);
  EXPECT_EQ(sale.Field("digest-before"), before.Hex());
  EXPECT_EQ(payout.Field("digest-before"), sale.Field("digest-after"));
  EXPECT_EQ(payout.Field("digest-after"), Digest("DISKY/HRA"));
  ASSERT_EQ(sale.authors.size(), 2u);
  ASSERT_EQ(payout.authors.size(), 2u);
  const std::vector<std::string> now = Lines(ReadFileBytes("DISKY/HRA"));
  ASSERT_EQ(now.size(), 11u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(sale.authors[i].name);
    EXPECT_EQ(payout.authors[i].name, sale.authors[i].name);
    EXPECT_EQ(payout.authors[i].before, sale.authors[i].after);
    EXPECT_EQ(payout.authors[i].share, now[5 + 4 * i]);
    EXPECT_EQ(payout.authors[i].after, now[6 + 4 * i]) << "the very characters of the record's line";
  }
  // Jan Novak: 16560 + 60 % of 2 x 230 = 16836 Kc, paid less 50 Kc postage;
  // Eva Mala: 7.25 + 2.5 % of 460 = 18.75 Kc, 18 paid less 10 Kc postage,
  // the 0.75 below a whole crown forfeited.
  EXPECT_EQ(sale.authors[0].after, " 1.68360000000000E+0004");
  EXPECT_EQ(sale.authors[1].after, " 1.87500000000000E+0001");
  EXPECT_EQ(payout.authors[0].paid, "16786");
  EXPECT_EQ(payout.authors[0].postage, "50");
  EXPECT_EQ(payout.authors[0].forfeited, "0");
  EXPECT_EQ(payout.authors[0].after, "0");
  EXPECT_EQ(payout.authors[1].paid, "8");
  EXPECT_EQ(payout.authors[1].postage, "10");
  EXPECT_EQ(payout.authors[1].forfeited, "0.75");
  EXPECT_EQ(payout.authors[1].after, "0");
  EXPECT_EQ(payout.Field("paid-total"), "16794");

  // The statement: in print.txt and in the archive, byte for byte.
  const std::string name = payout.Field("statement");
  std::time_t when = 0;
  int sequence = 0;
  std::string record;
  ASSERT_TRUE(ParseArchiveName(name, when, sequence, record)) << name;
  EXPECT_EQ(sequence, 1);
  EXPECT_EQ(record, "HRA");
  EXPECT_EQ(ReadFileBytes(ArchivePath(name)), ReadFileBytes("print.txt"));
  EXPECT_NE(ReadFileBytes("print.txt").find("16786 Kc"), std::string::npos);
}

TEST_F(JournalTest, ANewRecordIsJournalledAsItWasWritten) {
  ScriptedConsole c;
  c.F(2).Line("Atlas").Line("150").Line("atlas").Enter();
  c.Line("Autor Jedna").Line("25").Enter().Line("Autor\tDva").Line("33.333").Tab().Enter();
  RunToIdle(c);
  ExpectSettled();
  const std::vector<JournalEntry> entries = JournalEntries();
  ASSERT_EQ(Kinds(entries), std::vector<std::string>{"create"});
  const JournalEntry& e = entries[0];
  EXPECT_EQ(e.record, "atlas");
  EXPECT_EQ(e.Field("project"), "Atlas");
  EXPECT_EQ(e.Field("price"), "150");
  EXPECT_EQ(e.Field("sold"), "0");
  EXPECT_EQ(e.Field("digest-before"), "none");
  EXPECT_EQ(e.Field("digest-after"), Digest("DISKY/atlas"));
  ASSERT_EQ(e.authors.size(), 2u);
  EXPECT_EQ(e.authors[1].share, " 3.33329999999842E+0001");
  EXPECT_EQ(e.authors[1].after, "0");
  // The name as the record holds it (the field takes the TAB as a character);
  // escaped in the journal, so that it cannot break its line.
  EXPECT_EQ(e.authors[1].name, Lines(ReadFileBytes("DISKY/atlas"))[8]);
  EXPECT_EQ(ReadFileBytes(JournalPath).find("Autor\tDva"), std::string::npos);
}

// A new record whose entry cannot be written (a read-only journal): the
// runtime error, and the record is removed again, so that nothing was made.
TEST_F(JournalTest, ANewRecordThatCannotBeJournalledIsNotMade) {
  ASSERT_EQ(mkdir(JournalDirectory, 0755), 0);
  WriteFileBytes(JournalPath, "# a journal\n");
  ASSERT_EQ(chmod(JournalPath, 0444), 0);
  ScriptedConsole c;
  c.F(2).Line("Atlas").Line("150").Line("atlas").Enter().Line("A").Line("25").Tab().Enter();
  ProgramExit end = RunToEnd(c);
  EXPECT_EQ(end.code, 5);
  EXPECT_EQ(end.output.substr(0, 21), "Runtime error 005 at ");
  EXPECT_EQ(TakeErrorNotes().find("was made"), std::string::npos);
  EXPECT_EQ(RecordNames(), std::vector<std::string>{});
  EXPECT_EQ(ReadFileBytes(JournalPath), "# a journal\n");
  ExpectSettled();
}

TEST_F(JournalTest, EveryStatementIsKeptAndPrintFileHoldsTheLast) {
  WriteFileBytes("DISKY/A", HraRecord);
  ScriptedConsole first;
  first.F(3).Enter().F(7).Enter();
  RunToIdle(first);
  const std::string statementOfA = ReadFileBytes("print.txt");
  WriteFileBytes("DISKY/B", CrLfLines({"Kniha", "100", "3", "", "Ota", " 1.00000000000000E+0002", "500"}));
  ScriptedConsole second;
  second.F(3);
  Choose(second, "B");
  second.F(7).Enter();
  RunToIdle(second);

  std::vector<std::string> archived = DirectoryNames(StatementsDirectory);
  ASSERT_EQ(archived.size(), 2u);
  EXPECT_NE(archived[0].find(" A.txt"), std::string::npos) << archived[0];
  EXPECT_NE(archived[1].find(" B.txt"), std::string::npos) << archived[1];
  EXPECT_EQ(ReadFileBytes(ArchivePath(archived[0])), statementOfA);
  EXPECT_EQ(ReadFileBytes(ArchivePath(archived[1])), ReadFileBytes("print.txt"));
  EXPECT_NE(statementOfA, ReadFileBytes("print.txt"));
}

// A journal that may not be written (its read-only mark, honoured for root
// too) or a print.txt that is a directory: the runtime error before the
// commit point, and nothing changed.
TEST_F(JournalTest, WhatCannotBeWrittenStopsTheStepBeforeAnythingChanges) {
  struct Case {
    const char* what;
    bool payout;
    bool printDirectory;
  } cases[] = {
      {"a sale, read-only journal", false, false},
      {"a payout, read-only journal", true, false},
      {"a payout, print.txt a directory", true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    WriteFileBytes("DISKY/HRA", HraRecord);
    ASSERT_EQ(mkdir(JournalDirectory, 0755) == 0 || errno == EEXIST, true);
    std::remove(JournalPath);
    WriteFileBytes(JournalPath, "# a journal\n");
    WriteFileBytes("print.txt", "the statement before");
    if (k.printDirectory) {
      std::remove("print.txt");
      ASSERT_EQ(mkdir("print.txt", 0755), 0);
    } else {
      ASSERT_EQ(chmod(JournalPath, 0444), 0);
    }
    console = ScriptedConsole();
    if (k.payout) console.F(3).Enter().F(7);
    else console.F(4).Enter().Line("2");
    ProgramExit end = RunToEnd();
    EXPECT_EQ(end.code, 5);
    EXPECT_EQ(end.output.substr(0, 21), "Runtime error 005 at ");
    EXPECT_EQ(ReadFileBytes("DISKY/HRA"), HraRecord);
    EXPECT_EQ(ReadFileBytes(JournalPath), "# a journal\n");
    if (!k.printDirectory) {
      EXPECT_EQ(ReadFileBytes("print.txt"), "the statement before");
    }
    EXPECT_TRUE(DirectoryNames(StatementsDirectory).empty());
    ExpectSettled();
    ASSERT_EQ(chmod(JournalPath, 0644), 0);
    rmdir("print.txt");
  }
}

// The state a payout killed just after its commit point leaves: the record
// new, the marker in place, the statement not yet archived, print.txt and the
// journal as before.
const std::string HraPaid = CrLfLines({
    "Hra", "250", "120",
    "", "Jan Novak", " 6.00000000000000E+0001", "0",
    "", "Eva Mala", " 2.50000000000000E+0000", " 7.25000000000000E+0000",
});
const std::time_t PayoutTime = 1798034709;  // 2026-12-23 14:05:09 UTC
const char* const PayoutStatement = "DISKY/.tvkplaty/statements/2026-12-23T14-05-09Z-001 HRA.txt";

// statementTemp: where the statement was written while the payout ran (an
// earlier version wrote it inside DISKY/.tvkplaty).
void InterruptPayoutAfterItsCommitPoint(const char* statementTemp = StatementTempPath) {
  WriteFileBytes("DISKY/HRA", HraRecord);
  WriteFileBytes("print.txt", "the statement before");
  TextStream record;
  record.Bind("DISKY/HRA");
  ASSERT_FALSE(BeginRecordRewrite(record));
  JournalledChange change;
  ASSERT_FALSE(change.Begin("payout", "HRA", PayoutTime, true));
  ASSERT_FALSE(change.Author({"Jan Novak", " 6.00000000000000E+0001", " 1.65600000000000E+0004", "0", "16510",
                              "50", "0"}));
  ASSERT_FALSE(change.Author({"Eva Mala", " 2.50000000000000E+0000", " 7.25000000000000E+0000",
                              " 7.25000000000000E+0000", "0", "0", "0"}));
  WriteFileBytes(statementTemp, "the new statement");
  WriteFileBytes(TempFilePath, HraPaid);
  ASSERT_FALSE(change.Prepare(TempFilePath));
  ASSERT_EQ(rename(TempFilePath, "DISKY/HRA"), 0);  // the commit point, and then the kill
  AbandonRecordRewrite();
}

// The next start completes it before the main screen, and says so on
// standard output once the screens are closed.
TEST_F(JournalTest, APayoutInterruptedAfterItsCommitPointIsCompletedAtTheNextStart) {
  InterruptPayoutAfterItsCommitPoint();
  console.F(10).Enter();
  ProgramExit end = RunToEnd();
  EXPECT_EQ(end.code, 0);
  EXPECT_NE(end.output.find("the payout of HRA begun "), std::string::npos) << end.output;
  EXPECT_NE(end.output.find("has been completed; print.txt now holds its statement, archived as " +
                            std::string(PayoutStatement)),
            std::string::npos)
      << end.output;
  EXPECT_EQ(ReadFileBytes("print.txt"), "the new statement");
  EXPECT_EQ(ReadFileBytes(PayoutStatement), "the new statement");
  EXPECT_EQ(ReadFileBytes("DISKY/HRA"), HraPaid);
  ExpectSettled();
  const std::vector<JournalEntry> entries = JournalEntries();
  ASSERT_EQ(Kinds(entries), (std::vector<std::string>{"payout", "recovery"}));
  EXPECT_EQ(entries[1].Field("settles"), entries[0].id);
  EXPECT_EQ(entries[1].Field("outcome"), "finished");
}

// The statement an earlier version left where it wrote it is archived and
// put in print.txt all the same.
TEST_F(JournalTest, APayoutOfAnEarlierVersionIsCompletedFromItsStatementWhereThatWroteIt) {
  InterruptPayoutAfterItsCommitPoint(EarlierStatementTempPath);
  console.F(10).Enter();
  EXPECT_EQ(RunToEnd().code, 0);
  EXPECT_EQ(ReadFileBytes("print.txt"), "the new statement");
  EXPECT_EQ(ReadFileBytes(PayoutStatement), "the new statement");
  ExpectSettled();
  EXPECT_EQ(JournalEntries().back().Field("outcome"), "finished");
}

// A recovery that cannot be written (a read-only journal) ends the program
// with its runtime error before the main screen, changes nothing, and says on
// standard error what to do; once that is done, the next start completes it.
TEST_F(JournalTest, ARecoveryThatCannotBeWrittenStopsTheStartAndChangesNothing) {
  InterruptPayoutAfterItsCommitPoint();
  const std::string journal = ReadFileBytes(JournalPath);
  ASSERT_EQ(chmod(JournalPath, 0444), 0);
  ProgramExit end = RunToEnd();
  EXPECT_EQ(end.code, 5);
  EXPECT_EQ(end.output.substr(0, 21), "Runtime error 005 at ");
  const std::string advice = end.said;  // the words of the failure, then what to do
  EXPECT_NE(advice.find("an interrupted operation could not be settled: DISKY/.tvkplaty/journal"), std::string::npos)
      << advice;
  EXPECT_NE(advice.find("start tvkplaty again"), std::string::npos) << advice;
  EXPECT_EQ(ReadFileBytes("print.txt"), "the statement before");
  EXPECT_FALSE(FileExists(PayoutStatement));
  EXPECT_EQ(ReadFileBytes(JournalPath), journal);
  EXPECT_TRUE(FileExists(PendingPath));

  ASSERT_EQ(chmod(JournalPath, 0644), 0);
  console = ScriptedConsole();
  console.F(10).Enter();
  EXPECT_EQ(RunToEnd().code, 0);
  EXPECT_EQ(ReadFileBytes("print.txt"), "the new statement");
  ExpectSettled();
}

// The statement removed by hand before the next start: the payout is
// completed without it (the record holds the reset balances, the journal every
// amount), print.txt is left alone, and the clerk is told so.
TEST_F(JournalTest, APayoutWhoseStatementWasRemovedIsCompletedWithoutIt) {
  InterruptPayoutAfterItsCommitPoint();
  ASSERT_EQ(unlink(StatementTempPath), 0);
  console.F(10).Enter();
  ProgramExit end = RunToEnd();
  EXPECT_EQ(end.code, 0);
  EXPECT_NE(end.output.find("but its statement had been removed before it was archived: print.txt still holds "
                            "the one before"),
            std::string::npos)
      << end.output;
  EXPECT_EQ(ReadFileBytes("print.txt"), "the statement before");
  ExpectSettled();
  const std::vector<JournalEntry> entries = JournalEntries();
  ASSERT_EQ(Kinds(entries), (std::vector<std::string>{"payout", "recovery"}));
  EXPECT_EQ(entries[1].Field("outcome"), "finished");
  EXPECT_EQ(entries[1].Field("statement-lost"), entries[0].Field("statement"));
}


// After a power loss: what the disk may hold of a sale made after another
// one. A sale's marker is a hint that is never synced, and its END line is
// synced after the commit point: the marker may come back after the sale was
// completed, and the END line may be lost with the marker after the record
// was replaced. The journal and the record decide, never the marker alone.
class PowerLossTest : public JournalTest {
 protected:
  std::string oldRecord, newRecord, before, after;  // the record and the journal around the second sale
  std::string body, end;                           // its entry without its END line, and that line

  void SetUp() override {
    JournalTest::SetUp();
    WriteFileBytes("DISKY/HRA", HraRecord);
    console.F(4).Enter().Line("2");
    RunToIdle();
    oldRecord = ReadFileBytes("DISKY/HRA");
    before = ReadFileBytes(JournalPath);
    console.F(4).Enter().Line("3");
    RunToIdle();
    ExpectSettled();
    newRecord = ReadFileBytes("DISKY/HRA");
    after = ReadFileBytes(JournalPath);
    ASSERT_EQ(after.compare(0, before.size(), before), 0);
    const size_t at = after.rfind("END\t");
    body = after.substr(before.size(), at - before.size());
    end = after.substr(at);
  }
  // The marker the second sale had in place before its commit point.
  std::string Marker() const {
    const std::string figures = end.substr(4, end.size() - 5);
    return "PENDING\t" + std::to_string(before.size()) + "\t-\nJOURNAL\t" + std::to_string(before.size()) + "\t" +
           std::to_string(body.size()) + "\t" + figures + "\n";
  }
  RecoveryReport Settle() {
    RecoveryReport report;
    EXPECT_FALSE(SettleInterrupted(PayoutTime, report));
    ExpectSettled();
    return report;
  }
};

// The sale's marker comes back over a record changed by hand since: the sale
// was completed and stays in the journal, and the record is left alone. With
// later entries after it, only the marker goes.
TEST_F(PowerLossTest, AMarkerThatComesBackNeverCutsTheEntryItNames) {
  const std::string byHand = newRecord + "changed by hand";
  WriteFileBytes("DISKY/HRA", byHand);
  WriteFileBytes(PendingPath, Marker());
  RecoveryReport report = Settle();
  EXPECT_EQ(report.outcome, "finished");
  EXPECT_EQ(ReadFileBytes("DISKY/HRA"), byHand);
  const std::string settled = ReadFileBytes(JournalPath);
  EXPECT_EQ(settled.compare(0, after.size(), after), 0) << "the sale's entry, whole, and then the recovery's";
  EXPECT_EQ(Kinds(JournalEntries()), (std::vector<std::string>{"sale", "sale", "recovery"}));

  WriteFileBytes(PendingPath, Marker());
  report = Settle();
  EXPECT_FALSE(report.settled);
  EXPECT_EQ(ReadFileBytes(JournalPath), settled);
}

// The journal ends in the sale's entry without its END line, and no marker
// is there: the record decides as it would with the marker in place.
TEST_F(PowerLossTest, AnEntryWithoutItsEndLineIsSettledByTheRecord) {
  const std::string byHand = oldRecord + "changed by hand";
  struct Case {
    const char* what;
    std::string record, journal;  // as the power loss left them
    std::string settled;          // the journal as recovery leaves it, from its start
    std::vector<std::string> kinds;
  } cases[] = {
      {"the record replaced", newRecord, before + body, after, {"sale", "sale", "recovery"}},
      {"the END line torn", newRecord, before + body + end.substr(0, 9), after, {"sale", "sale", "recovery"}},
      {"the record not replaced", oldRecord, before + body, before, {"sale"}},
      {"the entry torn", oldRecord, before + body.substr(0, body.size() / 2), before, {"sale"}},
      {"the record changed by hand", byHand, before + body, before, {"sale", "recovery"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes("DISKY/HRA", c.record);
    WriteFileBytes(JournalPath, c.journal);
    const RecoveryReport report = Settle();
    EXPECT_EQ(ReadFileBytes("DISKY/HRA"), c.record);
    const std::string settled = ReadFileBytes(JournalPath);
    EXPECT_EQ(settled.compare(0, c.settled.size(), c.settled), 0);
    EXPECT_EQ(Kinds(JournalEntries()), c.kinds);
    if (c.kinds.back() == "recovery") EXPECT_EQ(JournalEntries().back().Field("outcome"), report.outcome);
    else EXPECT_EQ(settled, c.settled);
  }
}

}  // namespace
