// check and export over a records directory, in-process: what they print and
// their exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "commands/arguments.h"
#include "commands/command.h"
#include "records/content_digest.h"
#include "journal/journal.h"
#include "journal/statement_archive.h"
#include "support/command_run.h"
#include "support/files.h"
#include "support/older_journal.h"

namespace {

const std::string Atlas = CrLfLines({"Atlas", "150", "2", "", "Autor Jedna", " 2.50000000000000E+0001",
                                     " 6.50000000000000E+0001", "", "Autor Dva", " 3.33329999999842E+0001",
                                     " 8.66657999999588E+0001"});

// GoogleTest builds a new fixture for each test, so the relative DISKY/ paths start without the
// files of the test before.
class CommandsTest : public ::testing::Test {
 protected:
  TemporaryWorkingDirectory work;
};

TEST_F(CommandsTest, CheckReportsLikeACompilerAndFailsOnAnError) {
  WriteFileBytes("DISKY/ATLAS", Atlas);
  WriteFileBytes("DISKY/HRA", CrLfLines({"Hra", "15", "12x", "", "Jan", " 1.00000000000000E+0002", "0"}));
  WriteFileBytes("DISKY/LEVNA", CrLfLines({"Levna", "15", "0", "", "Jan", "100", "0"}));
  // Reported by its name but not counted as a record: the summary says 3 records, while the
  // warnings include this one.
  WriteFileBytes("DISKY/tvkplaty.tmp", "Atlas\r\n");
  Ran r = RunCommand(CheckCommand, {});
  // The whole text is compared, so the order of the findings matters too: by file name, with the
  // temporary file last. One error and three warnings make the four lines before the summary.
  EXPECT_EQ(r.out,
            "DISKY/ATLAS:6: warning: the shares sum to 58.333 %, not 100 %\n"
            "DISKY/HRA:3: error: the number of pieces sold \"12x\" is not a number\n"
            "DISKY/LEVNA:2: warning: the price 15 Kc is under 20 Kc: every sale takes 20 Kc a piece, so it makes a "
            "debt for the authors\n"
            "DISKY/tvkplaty.tmp: warning: a change that did not finish left this temporary file; the records are "
            "whole, and the next sale or payout removes it\n"
            "3 records checked: 1 error, 3 warnings\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");

  // Named records only, in either form; a clean one passes.
  WriteFileBytes("DISKY/OK", CrLfLines({"Ok", "150", "0", "", "Jan", "100", "0"}));
  // The two forms of a name, bare and with the directory, are mixed in one call. LEVNA still gives
  // its price warning, and the status stays 0 because only errors raise it.
  r = RunCommand(CheckCommand, {"OK", "DISKY/LEVNA"});
  EXPECT_EQ(r.status, 0);
  // Takes the last line alone: the output ends in a newline, so the search starts one character
  // before it, finds the newline that ends the line above, and the text after that is the summary.
  EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), "2 records checked: 0 errors, 1 warning\n");
  r = RunCommand(CheckCommand, {"OK"});
  EXPECT_EQ(r.out, "1 record checked: no problems\n");
  // A name in any case of its letters is one record, as on the screens.
  EXPECT_EQ(RunCommand(CheckCommand, {"disky/ok"}).status, 2) << "the directory's name is written as it is";
  // The files are OK and LEVNA, so both names must be matched without regard to the case of their
  // letters. Only the directory's part has to be exact.
  r = RunCommand(CheckCommand, {"ok", "DISKY/Levna"});
  EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), "2 records checked: 0 errors, 1 warning\n");
}

TEST_F(CommandsTest, CheckNamesWhatTheRecordViewCannotShow) {
  // Sixty characters are 14 over the 46 that fit. The product name below has the same length, and
  // the figures beside it add the other 37 of the 97 reported.
  const std::string longAuthor(60, 'a');
  WriteFileBytes("DISKY/LONG", CrLfLines({std::string(60, 'P'), "150", "2", "", longAuthor, "100", "0"}));
  Ran r = RunCommand(CheckCommand, {"LONG"});
  EXPECT_EQ(r.out,
            "DISKY/LONG:1: warning: the product name with its figures takes 97 characters, more than the 73 the "
            "record view shows in its header\n"
            "DISKY/LONG:5: warning: the author's name has 60 characters; the record view shows only the first 46\n"
            "1 record checked: 0 errors, 2 warnings\n");
  // Text that is cut on the screen is still a valid record, so both findings are warnings and the
  // status is 0.
  EXPECT_EQ(r.status, 0);
}

// Each number case has something readable at its start, and what matters is what follows it:
// visible text gives a warning, blanks or a tab do not. The last name holds the bytes A0, 9F and
// E1, which form no UTF-8 sequence, so it counts as code page text and passes.
TEST_F(CommandsTest, CheckWarnsOfWhatTheScreensReadOtherwiseThanAnEditorShows) {
  struct Case {
    const char* what;
    std::string record;
    std::string findings;  // check's lines before its summary
  } cases[] = {
      {"a balance with a blank in it", CrLfLines({"Hra", "150", "0", "", "Jan", "100", "12 000"}),
       "DISKY/R:7: warning: only \"12\" is read; the rest of the line is ignored\n"},
      {"a price with its unit", CrLfLines({"Hra", "150 Kc", "0", "", "Jan", "100", "0"}),
       "DISKY/R:2: warning: only \"150\" is read; the rest of the line is ignored\n"},
      {"blanks after a number are nothing to see", CrLfLines({"Hra", "150  ", "0\t", "", "Jan", "100 ", "0"}), ""},
      {"an author's name typed in UTF-8", CrLfLines({"Hra", "150", "0", "", "Jan Nov\xC3\xA1k", "100", "0"}),
       "DISKY/R:5: warning: the bytes of UTF-8 letters here are shown as code page 437 graphics: "
       "\"Jan Nov\u251C\u00EDk\"\n"},
      {"a product name typed in UTF-8", CrLfLines({"Hra \xC4\x8D. 2", "150", "0", "", "Jan", "100", "0"}),
       "DISKY/R:1: warning: the bytes of UTF-8 letters here are shown as code page 437 graphics: "
       "\"Hra \u2500\u00EC. 2\"\n"},
      {"a name in the code page itself", CrLfLines({"Hra", "150", "0", "", "Jan Nov\xA0k \x9F\xE1", "100", "0"}), ""},
  };
  // All cases write the same file R, so each replaces the record before it and the findings can
  // name a fixed path.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes("DISKY/R", c.record);
    Ran r = RunCommand(CheckCommand, {"R"});
    // The summary is chosen by whether findings is empty, so a case may have one warning at most;
    // a case with two would need its own summary.
    EXPECT_EQ(r.out, c.findings + (c.findings.empty() ? "1 record checked: no problems\n"
                                                      : "1 record checked: 0 errors, 1 warning\n"));
    EXPECT_EQ(r.status, 0);
  }
}

TEST_F(CommandsTest, CheckOfWhatIsNoRecord) {
  // Opening a FIFO for reading normally blocks until a writer comes. Nothing writes to this one,
  // so a check that simply opened it would hang the test instead of reporting an error.
  mkfifo("DISKY/PIPE", 0644);
  Ran r = RunCommand(CheckCommand, {"MISSING", "PIPE"});
  EXPECT_EQ(r.out,
            "DISKY/MISSING: error: no such record\n"
            "DISKY/PIPE: error: is not an ordinary file, so it is no record\n"
            "2 records checked: 2 errors, 0 warnings\n");
  EXPECT_EQ(r.status, 1);
  // Status 2 marks a call that is refused as written, here a path leading out of the directory and
  // an option that check does not take. Status 1 is for errors found in the records.
  EXPECT_EQ(RunCommand(CheckCommand, {"../etc"}).status, 2);
  EXPECT_EQ(RunCommand(CheckCommand, {"--csv"}).status, 2);

  // rmdir removes only an empty directory, so the FIFO has to go first.
  ASSERT_EQ(unlink("DISKY/PIPE"), 0);
  ASSERT_EQ(rmdir("DISKY"), 0);
  // Without names and without the directory there is nothing to check, which is a warning and not
  // an error.
  r = RunCommand(CheckCommand, {});
  EXPECT_EQ(r.out,
            "DISKY: warning: the records directory does not exist here (the program works on DISKY/ under the "
            "working directory)\n"
            "0 records checked: 0 errors, 1 warning\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(CommandsTest, ExportWritesEveryAuthorAndLeavesOutWhatCannotBeRead) {
  WriteFileBytes("DISKY/ATLAS", Atlas);
  WriteFileBytes("DISKY/HRA", CrLfLines({"Hra", "15", "12x", "", "Jan", "100", "0"}));
  // The product holds quotes and a comma, so the CSV must quote the field and double its quotes.
  // The bytes 8C, 9F and A0 are code page 437 letters that come out as UTF-8, and the balance
  // -0.125 lies halfway between two hellers and rounds away from zero to -0.13.
  WriteFileBytes("DISKY/Q", CrLfLines({"Kniha \"Q\", 2. d\x8Cl", "99", "0", "", "Dvo\x9F\xA0k", "100", "-0.125"}));
  Ran r = RunCommand(ExportCommand, {});
  // Authors are rows, so ATLAS appears twice with its product figures repeated. Shares are cut to
  // three decimals and balances to two by rounding: 33.33329999999842 gives 33.333 and
  // 86.6657999999588 gives 86.67.
  EXPECT_EQ(r.out,
            "record,product,price,sold,author,share,balance\r\n"
            "ATLAS,Atlas,150,2,Autor Jedna,25,65.00\r\n"
            "ATLAS,Atlas,150,2,Autor Dva,33.333,86.67\r\n"
            "Q,\"Kniha \"\"Q\"\", 2. dîl\",99,0,Dvoƒák,100,-0.13\r\n");
  EXPECT_EQ(r.err,
            "tvkplaty export: DISKY/HRA line 3: the number of pieces sold \"12x\" is not a number; left out (run "
            "tvkplaty check)\n");
  // The good records are exported all the same; the status tells a script that the table is not
  // complete.
  EXPECT_EQ(r.status, 1);

  r = RunCommand(ExportCommand, {"DISKY/ATLAS"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, r.out.find("\r\n")), "record,product,price,sold,author,share,balance");
}

// A reader waits while the program changes a record, so it never sees a
// change half done, and gives up as a change would.
TEST_F(CommandsTest, ReadersWaitForTheLockOfAChange) {
  WriteFileBytes("DISKY/ATLAS", Atlas);
  // The lock file is made beforehand so that the test can take the lock itself before any command
  // runs.
  WriteFileBytes("DISKY/.tvkplaty.lock", "");
  const int held = open("DISKY/.tvkplaty.lock", O_RDONLY);
  // A flock lock belongs to the open file description, so it also holds off a command in this same
  // process that opens the file anew. The assertion stands before the thread starts, because
  // returning with an unjoined thread would end the program.
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  std::thread change([held] {  // the change ends after half a second
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Closing the only descriptor of this description releases the lock.
    close(held);
  });
  // Half a second is well within the 3 seconds a reader waits, so the export must succeed and say
  // nothing about the wait.
  Ran r = RunCommand(ExportCommand, {});
  change.join();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");

  // This lock is kept until after the check returns, so the command runs into its time limit and
  // the test takes about 3 seconds here.
  const int again = open("DISKY/.tvkplaty.lock", O_RDONLY);
  ASSERT_EQ(flock(again, LOCK_EX), 0);
  r = RunCommand(CheckCommand, {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tvkplaty check: another program is changing the records and did not finish within 3 seconds; "
                   "try again\n");
  close(again);
}

// A journal of an earlier version holds the older digests: a record is
// compared with the last one by that digest's own algorithm.
TEST_F(CommandsTest, CheckComparesARecordWithAnEarlierVersionsDigest) {
  WriteFileBytes("DISKY/ATLAS", Atlas);
  // The helper's result is false on success. The journal lies in the directory above the
  // statements, so this has to come before the journal is written.
  ASSERT_FALSE(EnsureDirectory(StatementsDirectory));
  WriteFileBytes(JournalPath, "# journal\n" + OlderEntryText({"create", "20260301T0Z-1-1", "2026-03-01 10:00:00 +0100",
                                                               "ATLAS", {{"digest-after", OlderDigest(Atlas)}}, {}}));
  Ran r = RunCommand(CheckCommand, {});
  EXPECT_EQ(r.out.find("changed outside"), std::string::npos) << r.out;
  WriteFileBytes("DISKY/ATLAS", Atlas + CrLfLines({"", "Eva", "0", "0"}));
  r = RunCommand(CheckCommand, {});
  EXPECT_NE(r.out.find("DISKY/ATLAS: warning: the record was changed outside the program since the journal last saw it "
                       "(2026-03-01 10:00:00, line 2 of the journal)"),
            std::string::npos)
      << r.out;
}

// One directory holds a fault of each kind beside sound counterparts: ATLAS has a matching digest
// and an archived statement, HRA has neither.
TEST_F(CommandsTest, CheckReadsTheJournalAndTheArchive) {
  const std::string hra = CrLfLines({"Hra", "150", "0", "", "Jan", " 1.00000000000000E+0002", "0"});
  WriteFileBytes("DISKY/ATLAS", Atlas);
  WriteFileBytes("DISKY/HRA", hra);
  ContentDigest atlas, hraDigest;
  atlas.Add(Atlas);
  hraDigest.Add(hra);
  // The day is the eighth character of the id: "20260302T0Z-1-2" gives "2", hence 2026-03-02. This
  // works for days 1 to 9 only.
  auto entry = [](const char* kind, const char* id, const char* record, std::vector<JournalField> fields) {
    return EntryText({kind, id, "2026-03-0" + std::string(id).substr(7, 1) + " 10:00:00 +0100", record,
                      std::move(fields), {{"Jan", " 1.00000000000000E+0002", "0", "0", "0", "0", "0"}}});
  };
  std::string journal = "# journal\n";
  // This digest matches nothing, yet no finding is expected: only the last entry of ATLAS, with
  // the real digest, is compared.
  journal += entry("create", "2026030" "1T0Z-1-1", "ATLAS", {{"digest-after", "0123456789abcdef"}});
  journal += entry("payout", "2026030" "2T0Z-1-2", "HRA",
                   {{"statement", "2026-03-02T09-00-00Z-001 HRA.txt"}, {"digest-after", hraDigest.Hex()}});
  journal += "BEGIN\tsale\tx\t2026-03-03 10:00:00 +0100\tHRA\npieces\t1\n";  // torn, with more after it
  journal += entry("payout", "2026030" "4T0Z-1-4", "ATLAS",
                   {{"statement", "2026-03-04T09-00-00Z-001 ATLAS.txt"}, {"digest-after", atlas.Hex()}});
  ASSERT_FALSE(EnsureDirectory(StatementsDirectory));
  WriteFileBytes(JournalPath, journal);
  const std::string rule(54, '-');
  WriteFileBytes(ArchivePath("2026-03-04T09-00-00Z-001 ATLAS.txt"),
                 CrLfLines({"Tivorka platy", "Dne: 4.3.2026 (Streda)", "Cas: 10:00:00", std::string(54, '='),
                            "Projekt: Atlas", "Cena/kus: 150,- Kc", "Prodano: 0 ks", "Hruby zisk: 0,- Kc", rule,
                            "Jmeno a prijmeni                 Podil          Prijem", rule,
                            "Jan                         100.000 %            0 Kc", rule,
                            "Celkem vyplaceno [bez postovneho]              0,- Kc"}) +
                     rule);
  WriteFileBytes(ArchivePath("2026-03-05T09-00-00Z-001 ATLAS.txt"), "statement");
  // Done after hraDigest was taken, so the journal's digest no longer fits the file.
  WriteFileBytes("DISKY/HRA", hra + CrLfLines({"", "Eva", "0", "0"}));  // changed by hand

  Ran r = RunCommand(CheckCommand, {});
  EXPECT_EQ(r.out,
            "DISKY/ATLAS:6: warning: the shares sum to 58.333 %, not 100 %\n"
            "DISKY/HRA: warning: the record was changed outside the program since the journal last saw it "
            "(2026-03-02 10:00:00, line 6 of the journal); export --ledger books any change of its balances as an adjustment\n"
            "DISKY/.tvkplaty/journal:6: error: the payout of HRA on 2026-03-02 10:00:00 names the statement "
            "\"2026-03-02T09-00-00Z-001 HRA.txt\", which is missing from DISKY/.tvkplaty/statements/\n"
            "DISKY/.tvkplaty/journal:11: error: an entry torn in the middle of the journal: every command leaves it "
            "out, so history, owed and the books miss what it held\n"
            "DISKY/.tvkplaty/statements/2026-03-05T09-00-00Z-001 ATLAS.txt: warning: an archived statement the "
            "journal does not know\n"
            "2 records checked: 2 errors, 3 warnings\n")
      << journal;
  EXPECT_EQ(r.status, 1);

  // An operation interrupted and not settled yet; its entry torn at the
  // journal's end is then no finding of its own.
  WriteFileBytes(PendingPath, "PENDING " + std::to_string(journal.size()) + " -\n" +
                                  entry("sale", "2026030" "6T0Z-1-6", "ATLAS", {{"pieces", "1"}}));
  WriteFileBytes(JournalPath, journal + "BEGIN\tsale\t2026030" "6T0Z-1-6\t");
  r = RunCommand(CheckCommand, {});
  EXPECT_NE(r.out.find("\nDISKY/.tvkplaty/pending: warning: "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("incomplete"), std::string::npos) << r.out;
  WriteFileBytes(PendingPath, "");
  ASSERT_EQ(unlink(PendingPath), 0);
  r = RunCommand(CheckCommand, {});
  EXPECT_NE(r.out.find("\nDISKY/.tvkplaty/journal:18: warning: the last entry is incomplete"), std::string::npos)
      << r.out;

  // A named record: its own findings, the journal's not.
  r = RunCommand(CheckCommand, {"ATLAS"});
  EXPECT_EQ(r.out, "DISKY/ATLAS:6: warning: the shares sum to 58.333 %, not 100 %\n"
                   "1 record checked: 0 errors, 1 warning\n");
}

}  // namespace

TEST_F(CommandsTest, ListAddsTheBalancesExactlyAsOwedDoes) {
  // 2^60 and 0.3: in floating point the sum loses the haler.
  WriteFileBytes("DISKY/BIG", CrLfLines({"Big", "150", "0", "", "Jan", " 5.00000000000000E+0001",
                                         " 1.15292150460685E+0018", "", "Eva", " 5.00000000000000E+0001",
                                         " 3.00000000000000E-0001"}));
  // A long double with a 64-bit significand steps by 0.125 at 2^60, so 0.30 would turn into 0.25
  // there. The .30 in the expected sum shows that the addition is exact.
  Ran list = RunCommand(ListCommand, {"--csv"});
  EXPECT_EQ(list.out, "record,product,price,sold,authors,balance\r\nBIG,Big,150,0,2,1152921504606846976.30\r\n");
  // The same two balances, one row for each author and sorted by name, so Eva comes before Jan
  // although the record has them the other way round.
  Ran owed = RunCommand(OwedCommand, {"--csv"});
  EXPECT_EQ(owed.out, "author,records,owed,paid\r\nEva,BIG,0.30,0\r\nJan,BIG,1152921504606846976.00,0\r\n");
}
