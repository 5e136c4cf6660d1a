// F7 in the record view: the statement print.txt and the record's new balances.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "numbers/number_forms.h"
#include "numbers/real6.h"
#include "shell/runtime_error.h"
#include "support/scenario.h"

namespace {

const std::string Equals54(54, '=');
const std::string Hyphens54(54, '-');

// The record of the worked example: Hra, price 250, 120 pieces sold, three
// authors with their balances as a sales entry writes them.
const std::string HraRecord = CrLfLines({
    "Hra", "250", "120",
    "", "Jan Novak", " 6.00000000000000E+0001", " 1.65600000000000E+0004",
    "", "Petr Svoboda", " 3.75000000000000E+0001", " 1.03500000000000E+0003",
    "", "Eva Mala", " 2.50000000000000E+0000", " 7.25000000000000E+0000",
});

std::string Blanks(size_t n) { return std::string(n, ' '); }

// The statement of the worked example at 9:07:03 on Thursday 5 March 1998.
std::string HraStatement() {
  return "Tivorka platy\r\n"
         "Dne: 5.3.1998 (Ctvrtek)\r\n"
         "Cas: 09:07:03\r\n" +
         Equals54 + "\r\n" +
         "Projekt: Hra\r\n"
         "Cena/kus: 250,- Kc\r\n"
         "Prodano: 120 ks\r\n"
         "Hruby zisk: 30000,- Kc\r\n" +
         Hyphens54 + "\r\n" +
         "Jmeno a prijmeni                 Podil          Prijem\r\n" +
         Hyphens54 + "\r\n" +
         "Jan Novak" + Blanks(20) + "60.000 %" + Blanks(8) + "16510 Kc\r\n" +
         "Petr Svoboda" + Blanks(17) + "37.500 %" + Blanks(9) + "1005 Kc\r\n" +
         "Eva Mala" + Blanks(22) + "2.500 %" + Blanks(12) + "0 Kc\r\n" +
         Hyphens54 + "\r\n" +
         "Celkem vyplaceno [bez postovneho]" + Blanks(10) + "17515,- Kc\r\n" +
         Hyphens54;
}

// The worked example's record after it: paid authors start again from 0,
// Eva Mala's 7.25 is carried over.
const std::string HraAfterPayout = CrLfLines({
    "Hra", "250", "120",
    "", "Jan Novak", " 6.00000000000000E+0001", "0",
    "", "Petr Svoboda", " 3.75000000000000E+0001", "0",
    "", "Eva Mala", " 2.50000000000000E+0000", " 7.25000000000000E+0000",
});

// The lines of a file split at CR LF; the last element is what follows the last line end.
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(text.substr(from, at - from));
  lines.push_back(text.substr(from));
  return lines;
}

// A record with one author of share 100 and the given balance line.
std::string OneAuthorRecord(const std::string& balance) {
  return CrLfLines({"Solo", "100", "5", "", "A", " 1.00000000000000E+0002", balance});
}

class PayoutTest : public ScenarioTest {
 protected:
  // A fresh script: F3, ENTER on the first name the chooser shows, F7 (at
  // 9:07:03 on Thursday 5 March 1998) the given number of times, then
  // `inView` in the view drawn again, and ENTER back to the main screen.
  void ScriptPayout(int times = 1, std::function<void()> inView = [] {}) {
    console = ScriptedConsole();
    console.F(3).Enter();
    for (int i = 0; i < times; ++i) console.Then([this] { console.SetClock(1998, 3, 5, 9, 7, 3); }).F(7);
    console.Then(std::move(inView)).Enter();
  }

  // Runs the script in a child process whose files may grow to at most
  // `limit` bytes (a full disk); gives the child's exit code and its output.
  int RunWithFileSizeLimit(rlim_t limit, std::string& output) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      close(pipeEnds[0]);
      signal(SIGXFSZ, SIG_IGN);
      rlimit rl{limit, limit};
      setrlimit(RLIMIT_FSIZE, &rl);
      ScenarioResult r = Run();
      (void)!write(pipeEnds[1], r.exit.output.data(), r.exit.output.size());
      _exit(r.ended ? r.exit.code : 250);
    }
    close(pipeEnds[1]);
    char buffer[256];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(PayoutTest, WorkedExampleByteForByte) {
  WriteFileBytes("DISKY/HRA", HraRecord);
  CellScreen view;
  ScriptPayout(1, [&] { view = Screen(); });
  RunToIdle();

  EXPECT_EQ(ReadFileBytes("print.txt"), HraStatement());
  EXPECT_EQ(ReadFileBytes("DISKY/HRA"), HraAfterPayout);
  EXPECT_FALSE(FileExists("DISKY/tvkplaty.tmp"));
  // The view is drawn again from the rewritten record.
  EXPECT_TEXT(view, Area::Rows(7, 9).Columns(2, 79),
              "║Jan Novak                                      60.000 %               0 Kc  ║",
              "║Petr Svoboda                                   37.500 %               0 Kc  ║",
              "║Eva Mala                                        2.500 %               7 Kc  ║");
}

// A record of many authors, whose statement and journal lines the worker
// beside the reading makes in several batches: every author paid once and in
// order, in the statement and in the record.
TEST_F(PayoutTest, ManyAuthorsArePaidInOrderBesideTheReading) {
  constexpr int Authors = 20000;  // more than one batch of the worker
  std::string text = "Velky\r\n100\r\n5\r\n";
  for (int i = 0; i < Authors; ++i)
    text += "\r\nAutor " + std::to_string(i) + "\r\n 5.00000000000000E-0003\r\n 2.10000000000000E+0001\r\n";
  WriteFileBytes("DISKY/VELKY", text);
  ScriptPayout();
  RunToIdle();

  // 21 Kc each: 11 paid, 10 the fee.
  const std::vector<std::string> statement = SplitCrLf(ReadFileBytes("print.txt"));
  ASSERT_EQ(statement.size(), static_cast<size_t>(11 + Authors + 3));
  for (int i = 0; i < Authors; i += 997) {
    const std::string name = "Autor " + std::to_string(i);
    EXPECT_EQ(statement[static_cast<size_t>(11 + i)].substr(0, name.size() + 1), name + " ");
    EXPECT_EQ(statement[static_cast<size_t>(11 + i)].substr(statement[static_cast<size_t>(11 + i)].size() - 6), " 11 Kc");
  }
  const std::string total = IntegerText(11 * Authors);
  EXPECT_EQ(statement[static_cast<size_t>(12 + Authors)],
            "Celkem vyplaceno [bez postovneho]" + Blanks(15 - total.size()) + total + ",- Kc");
  const std::vector<std::string> record = SplitCrLf(ReadFileBytes("DISKY/VELKY"));
  ASSERT_EQ(record.size(), static_cast<size_t>(3 + 4 * Authors + 1));
  for (int i = 0; i < Authors; ++i) ASSERT_EQ(record[static_cast<size_t>(6 + 4 * i)], "0") << i;
}

// The view after F7 of a record of several batches, whose new blocks the
// workers beside the reading write and keep for it: the view that reading
// the new record gives (drawn by the key after). With names of 11
// characters a batch holds about 4300 authors, so that the last one holds
// fewer than the 17 lines the window shows from at 4310 and 8601 authors.
TEST_F(PayoutTest, TheViewAfterManyAuthorsIsTheOneTheNewRecordGives) {
  for (int authors : {4310, 8601, 20000}) {
    SCOPED_TRACE(authors);
    std::string text = "Velky\r\n100\r\n5\r\n";
    for (int i = 0; i < authors; ++i) {
      std::string name = std::to_string(100000 + i);
      name = (i % 97 == 5 ? "Auto\ar " : "Autor ") + name.substr(1);
      text += "\r\n" + name + "\r\n" + ExponentForm(static_cast<long double>(i % 300) / 7) + "\r\n" +
              (i % 3 == 0 ? "-1.25" : i % 3 == 1 ? "7.5" : "21") + "\r\n";
    }
    WriteFileBytes("DISKY/VELKY", text);
    std::string paid, read;
    uint64_t bellsBefore = 0, bellsPaid = 0, bellsRead = 0;
    auto view = [&] {
      std::string cells;
      for (Layer layer : {Layer::Text, Layer::Fg, Layer::Bg}) cells += PictureText(Screen(), layer, Area::Rows(3, 23));
      return cells + std::to_string(Screen().CursorScreenColumn()) + "," + std::to_string(Screen().CursorScreenRow());
    };
    console = ScriptedConsole();
    console.F(3).Enter().Then([&] { bellsBefore = Screen().Bells(); }).F(7).Then([&] {
      paid = view();
      bellsPaid = Screen().Bells();
    });
    console.Space().Then([&] {
      read = view();
      bellsRead = Screen().Bells();
    });
    console.Enter();
    RunToIdle();
    EXPECT_EQ(paid, read);
    EXPECT_EQ(bellsPaid - bellsBefore, bellsRead - bellsPaid);
    EXPECT_NE(paid.find("0 Kc"), std::string::npos);
  }
}

TEST_F(PayoutTest, FeeTiersAndTheBalanceRule) {
  struct Case {
    const char* balance;  // the record's balance line
    int32_t payout;
    bool reset;  // paid and set to 0, or carried over unchanged
  } cases[] = {
      {"10", 0, true},             // exactly 10: fee 10, paid 0, reset
      {"210.5", 200, true},        // rounded to 210 (tie to even): fee 10
      {"210.7", 190, true},        // rounded to 211: fee 20
      {"1020.5", 1000, true},      // rounded to 1020: fee 20
      {"1021", 991, true},         // fee 30
      {"5030.5", 5000, true},      // rounded to 5030: fee 30
      {"5031", 4981, true},        // fee 50
      {"16560.7", 16510, true},    // truncated 16560, fee 50
      {"9.99", 0, false},          // under 10: nothing paid, nothing created
      {"0", 0, false},
      {"-35", 0, false},           // a debt stays a debt
      {"3000000000", 0, false},    // more than one payout can hold: kept whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.balance);
    ASSERT_EQ(unlink("print.txt") == 0 || errno == ENOENT, true);
    WriteFileBytes("DISKY/SOLO", OneAuthorRecord(c.balance));
    ScriptPayout();
    RunToIdle();

    std::vector<std::string> lines = SplitCrLf(ReadFileBytes("print.txt"));
    ASSERT_EQ(lines.size(), 15u);
    const std::string amount = IntegerText(c.payout);
    EXPECT_EQ(lines[11], "A" + Blanks(6 + 21) + "100.000 %" + Blanks(13 - amount.size()) + amount + " Kc");
    EXPECT_EQ(lines[13], "Celkem vyplaceno [bez postovneho]" + Blanks(15 - amount.size()) + amount + ",- Kc");

    std::vector<std::string> record = SplitCrLf(ReadFileBytes("DISKY/SOLO"));
    ASSERT_EQ(record.size(), 8u);
    const Real6 old = ToReal6(*ParseRealWord(c.balance));
    EXPECT_EQ(record[6], c.reset ? "0" : ExponentForm(old.Value()));
  }
}

TEST_F(PayoutTest, SecondPayoutPaysNothingAndKeepsEveryBalance) {
  WriteFileBytes("DISKY/HRA", HraRecord);
  ScriptPayout(2);
  RunToIdle();

  std::vector<std::string> lines = SplitCrLf(ReadFileBytes("print.txt"));
  ASSERT_EQ(lines.size(), 17u) << "the second statement replaces the first";
  EXPECT_EQ(lines[11], "Jan Novak" + Blanks(20) + "60.000 %" + Blanks(12) + "0 Kc");
  EXPECT_EQ(lines[12], "Petr Svoboda" + Blanks(17) + "37.500 %" + Blanks(12) + "0 Kc");
  EXPECT_EQ(lines[13], "Eva Mala" + Blanks(22) + "2.500 %" + Blanks(12) + "0 Kc");
  EXPECT_EQ(lines[15], "Celkem vyplaceno [bez postovneho]" + Blanks(14) + "0,- Kc");
  EXPECT_EQ(ReadFileBytes("DISKY/HRA"),
            CrLfLines({"Hra", "250", "120",
                       "", "Jan Novak", " 6.00000000000000E+0001", " 0.00000000000000E+0000",
                       "", "Petr Svoboda", " 3.75000000000000E+0001", " 0.00000000000000E+0000",
                       "", "Eva Mala", " 2.50000000000000E+0000", " 7.25000000000000E+0000"}));
}

TEST_F(PayoutTest, FillsOfLongNamesOddSharesAndAnExtraBlankLine) {
  const std::string name23(23, 'N');
  const std::string name40(40, 'L');
  WriteFileBytes("DISKY/FILL", CrLfLines({"Fill", "100", "3",
                                          "", name23, " 6.00000000000000E+0001", "100",
                                          "", name40, " 5.00000000000000E+0000", "100",
                                          "", "Ab", " 9.69999999999709E+0000", "100",
                                          ""}));
  ScriptPayout();
  RunToIdle();

  std::vector<std::string> lines = SplitCrLf(ReadFileBytes("print.txt"));
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[7], "Hruby zisk: 300,- Kc");
  // 25 - (2 + 23) = 0 blanks, and a longer name none either: the share follows the six.
  EXPECT_EQ(lines[11], name23 + Blanks(6) + "60.000 %" + Blanks(11) + "90 Kc");
  EXPECT_EQ(lines[12], name40 + Blanks(6) + "5.000 %" + Blanks(11) + "90 Kc");
  // 9.7 rounds to 10: two characters counted, one shown; the point stands in column 31.
  EXPECT_EQ(lines[13], "Ab" + Blanks(6 + 21) + "9.700 %" + Blanks(11) + "90 Kc");
  EXPECT_EQ(lines[13].find('.'), 30u);
  // The blank line at the end is one more author: no name, share 0, nothing paid.
  EXPECT_EQ(lines[14], Blanks(6 + 24) + "0.000 %" + Blanks(12) + "0 Kc");
  EXPECT_EQ(lines[16], "Celkem vyplaceno [bez postovneho]" + Blanks(12) + "270,- Kc");

  EXPECT_EQ(ReadFileBytes("DISKY/FILL"),
            CrLfLines({"Fill", "100", "3",
                       "", name23, " 6.00000000000000E+0001", "0",
                       "", name40, " 5.00000000000000E+0000", "0",
                       "", "Ab", " 9.69999999999709E+0000", "0",
                       "", "", " 0.00000000000000E+0000", " 0.00000000000000E+0000"}));
}

TEST_F(PayoutTest, LeftoverTempFileIsNotPaidOut) {
  WriteFileBytes("DISKY/tvkplaty.tmp", HraRecord);
  CellScreen message;
  console.F(3).Enter().Then([this] { console.SetClock(1998, 3, 5, 9, 7, 3); }).F(7).Wait(50);
  console.Then([&] { message = Screen(); }).Space();
  RunToIdle();
  EXPECT_TEXT(message, Area::Rows(10, 12).Columns(25, 55),
              "╔═════════════════════════════╗",
              "║CHYBA! Soubor nelze otevrit !║",
              "╚═════════════════════════════╝");
  EXPECT_TRUE(MainScreenIsBack()) << "the main screen follows the key";
  EXPECT_EQ(ReadFileBytes("DISKY/tvkplaty.tmp"), HraRecord);
  EXPECT_FALSE(FileExists("print.txt"));
}

TEST_F(PayoutTest, ReadOnlyStatementStopsBeforeTheRecordIsTouched) {
  WriteFileBytes("DISKY/HRA", HraRecord);
  WriteFileBytes("print.txt", "earlier statement");
  ASSERT_EQ(chmod("print.txt", 0444), 0);
  ScriptPayout();
  ProgramExit end = RunToEnd();
  EXPECT_EQ(end.code, 5);
  EXPECT_EQ(end.output.rfind("Runtime error 005 at ", 0), 0u) << end.output;
  EXPECT_EQ(end.said, "tvkplaty: print.txt: access denied (read-only; chmod u+w print.txt allows changes)\n");
  EXPECT_EQ(ReadFileBytes("print.txt"), "earlier statement");
  EXPECT_EQ(ReadFileBytes("DISKY/HRA"), HraRecord);
  EXPECT_FALSE(FileExists("DISKY/tvkplaty.tmp"));
}

TEST_F(PayoutTest, ReadOnlyRecordWritesNoStatement) {
  WriteFileBytes("DISKY/HRA", HraRecord);
  ASSERT_EQ(chmod("DISKY/HRA", 0444), 0);
  ScriptPayout();
  ProgramExit end = RunToEnd();
  EXPECT_EQ(end.code, 5);
  EXPECT_EQ(end.output.rfind("Runtime error 005 at ", 0), 0u) << end.output;
  EXPECT_EQ(end.said, "tvkplaty: DISKY/HRA: access denied (read-only; chmod u+w DISKY/HRA allows changes)\n");
  EXPECT_FALSE(FileExists("print.txt")) << "no statement for a payout whose reset cannot happen";
  EXPECT_EQ(ReadFileBytes("DISKY/HRA"), HraRecord);
  EXPECT_FALSE(FileExists("DISKY/tvkplaty.tmp"));
}

TEST_F(PayoutTest, FullDiskLeavesTheRecordUnchanged) {
  struct Case {
    const char* what;
    rlim_t limit;
    bool statementEmpty;
  } cases[] = {
      // The new record does not fit: it goes to the disk first, so the
      // statement has not been written at all.
      {"the TempFile", 100, true},
      // The new record fits, the statement does not.
      {"print.txt", HraAfterPayout.size() + 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes("DISKY/HRA", HraRecord);
    ScriptPayout();
    std::string output;
    EXPECT_EQ(RunWithFileSizeLimit(c.limit, output), 101);
    EXPECT_EQ(output.rfind("Runtime error 101 at ", 0), 0u) << output;
    EXPECT_EQ(ReadFileBytes("DISKY/HRA"), HraRecord);
    EXPECT_FALSE(FileExists("DISKY/tvkplaty.tmp"));
    const std::string statement = ReadFileBytes("print.txt");
    EXPECT_NE(statement, HraStatement());
    if (c.statementEmpty) {
      EXPECT_EQ(statement, "");
    }
  }
  // The same child without a limit pays out and waits on the main screen.
  WriteFileBytes("DISKY/HRA", HraRecord);
  ScriptPayout();
  std::string output;
  EXPECT_EQ(RunWithFileSizeLimit(RLIM_INFINITY, output), 250);
  EXPECT_EQ(ReadFileBytes("DISKY/HRA"), HraAfterPayout);
  EXPECT_EQ(ReadFileBytes("print.txt"), HraStatement());
}

}  // namespace
