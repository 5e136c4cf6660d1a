// F4: the box "Pocet kusu", and the record written anew with the sold pieces.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "support/scenario.h"

namespace {

// Zero, and the exponent form of a few whole numbers.
const std::string Zero = " 0.00000000000000E+0000";

// The keys that take the named file in the chooser: SPACE past the names the
// directory gives before it (in its own order), then ENTER.
void Choose(ScriptedConsole& console, const std::string& name) {
  // The count holds only for the directory as it is now, so a test must put all its files in place
  // before it calls this.
  DIR* dir = opendir("DISKY");
  ASSERT_NE(dir, nullptr);
  int before = 0;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    std::string n = entry->d_name;
    // Hidden names cost no SPACE, so the lock file and the journal's directory do not shift the
    // count.
    if (n[0] == '.') continue;
    if (n == name) {
      found = true;
      break;
    }
    ++before;
  }
  // Closed ahead of the assertion, which returns from this function at once when the name is
  // absent. It returns from here only: the caller still goes on to queue its keys and run.
  closedir(dir);
  ASSERT_TRUE(found) << name;
  for (int i = 0; i < before; ++i) console.Space();
  console.Enter();
}

class SalesEntryTest : public ScenarioTest {
 protected:
  // F4 on DISKY/name with the pieces typed; the program is then back in the
  // main loop (or has ended).
  ScenarioResult Sell(const std::string& name, const std::string& pieces) {
    // These calls only queue keys; Run plays them. The pieces are text, so a test can pass a
    // negative count or any other string.
    console.F(4);
    Choose(console, name);
    console.Line(pieces);
    return Run();
  }
  // What is in DISKY/ besides the record: only the hidden lock file and the
  // journal's directory, which holds nothing unsettled.
  void ExpectNoTempFile(const std::string& record) {
    // DirectoryNames sorts by byte value, and '.' comes before letters, so the two hidden names
    // stand ahead of the record. Comparing the whole list catches a leftover under any name, not
    // just the usual TempFile.
    EXPECT_EQ(DirectoryNames("DISKY"), (std::vector<std::string>{".tvkplaty", ".tvkplaty.lock", record}));
    // An empty directory passes as well: the loop only objects to names other than "journal".
    for (const std::string& name : DirectoryNames("DISKY/.tvkplaty")) EXPECT_EQ(name, "journal");
  }
};

TEST_F(SalesEntryTest, TheBoxTheWhiteFieldTheRefusalAndTheYellowEcho) {
  WriteFileBytes("DISKY/KNIHA", CrLfLines({"Kniha", "120", "0", "", "Autor", " 5.00000000000000E+0001", "0"}));
  // The checks inside Then run during the script, when the keys before them have been taken, so
  // they see the box while it is still open. Checks placed after Run would find the main screen
  // again.
  console.F(4).Enter().Then([&] {
    // One cell more on each side than the box itself, which fills rows 10 to 13 and columns 33 to
    // 47, so that a box of the wrong size or place also fails.
    EXPECT_TEXT(Screen(), Area::Rows(9, 14).Columns(32, 48),
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "═╔═════════════╗═",
                " ║Pocet kusu   ║ ",
                " ║             ║ ",
                "═╚═════════════╝═",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒");
    // White frame, black title, and a white field of 13 cells in row 12, columns 34 to 46.
    EXPECT_FG(Screen(), Area::Rows(10, 13).Columns(33, 47),
              "FFFFFFFFFFFFFFF",
              "F0000000000000F",
              "FFFFFFFFFFFFFFF",
              "FFFFFFFFFFFFFFF");
    EXPECT_BG(Screen(), Area::Rows(10, 13).Columns(33, 47),
              "777777777777777",
              "777777777777777",
              "700000000000007",
              "777777777777777");  // the field is black
    EXPECT_TEXT(Screen(), Area::Row(25),
                "Zadejte pocet prodanych kusu                                                    ");
  });
  // "x1" is no whole number, so ENTER must bring the refusal and a second try instead of a sale.
  console.Type("x1").Then([&] {
    EXPECT_TEXT(Screen(), Area::Row(12).Columns(33, 47), "║x1           ║");
    EXPECT_FG(Screen(), Area::Row(12).Columns(33, 47), "FFFFFFFFFFFFFFF");  // typed in white
  });
  console.Enter().Then([&] {
    EXPECT_TEXT(Screen(), Area::Row(12).Columns(33, 47), "║             ║");  // blanked for the next try
  });
  // Only the colour tells this try from the first one: white F before the refusal, light grey 7
  // after it.
  console.Type("10").Then([&] {
    EXPECT_TEXT(Screen(), Area::Row(12).Columns(33, 47), "║10           ║");
    EXPECT_FG(Screen(), Area::Row(12).Columns(33, 47), "F7777777777777F");  // the next try is light grey
  });
  console.Enter();
  ScenarioResult r = Run();
  EXPECT_TRUE(r.waitingForKey) << "back in the main loop";

  // Each pause keeps the screen as it stood then, which is how the short-lived refusal and echo
  // can be checked after the run. The size is asserted because the lines below index into the
  // list.
  ASSERT_EQ(console.pauses.size(), 3u);  // the green name, the refusal, the echo
  const CellScreen& refusal = console.pauses[1].screen;
  EXPECT_EQ(console.pauses[1].ms, 999);
  EXPECT_TEXT(refusal, Area::Row(12).Columns(33, 47), "║Cele cislo!  ║");
  // Red covers just the 11 characters of "Cele cislo!"; the last two cells of the field keep the
  // white of the first try.
  EXPECT_FG(refusal, Area::Row(12).Columns(33, 47), "F44444444444FFF");
  const CellScreen& echo = console.pauses[2].screen;
  EXPECT_EQ(console.pauses[2].ms, 333);
  EXPECT_TEXT(echo, Area::Row(12).Columns(33, 47), "║10           ║");
  // Unlike the refusal, the echo colours all 13 cells of the field, blanks included.
  EXPECT_FG(echo, Area::Row(12).Columns(33, 47), "FEEEEEEEEEEEEEF");  // the number echoed in yellow
  EXPECT_BG(echo, Area::Row(12).Columns(33, 47), "700000000000007");

  EXPECT_TRUE(MainScreenIsBack());
  // The worked example: price 120, 10 pieces, share 50.
  EXPECT_EQ(ReadFileBytes("DISKY/KNIHA"), CrLfLines({"Kniha", "120", "10", "", "Autor", " 5.00000000000000E+0001",
                                                     " 5.00000000000000E+0002"}));
  ExpectNoTempFile("KNIHA");
}

TEST_F(SalesEntryTest, TwoPiecesOfAtlas) {
  // Two pieces at 150 give (150 - 20) x 2 = 260. The first author gets 25 % of it, 65; the second
  // 33.3329999999842 %, which is 86.6657999999588. The digits are compared to the last place, so a
  // change in how the reals are computed or printed shows here.
  WriteFileBytes("DISKY/ATLAS", CrLfLines({"Atlas", "150", "0", "", "Autor Jedna", " 2.50000000000000E+0001", "0", "",
                                           "Autor Dva", " 3.33329999999842E+0001", "0"}));
  EXPECT_TRUE(Sell("ATLAS", "2").waitingForKey);
  EXPECT_EQ(ReadFileBytes("DISKY/ATLAS"),
            CrLfLines({"Atlas", "150", "2", "", "Autor Jedna", " 2.50000000000000E+0001", " 6.50000000000000E+0001", "",
                       "Autor Dva", " 3.33329999999842E+0001", " 8.66657999999588E+0001"}));
  ExpectNoTempFile("ATLAS");
}

TEST_F(SalesEntryTest, RecordsOfEveryShape) {
  // Longer than the 255 characters that a name keeps, for the case where both the title and the
  // author are cut.
  const std::string longName(300, 'n');
  // Every case is one whole sale on a record of its own. The credit of a block is (price - 20) x
  // pieces x share / 100, added to its balance. With price 150, -3 pieces and share 50 that is 130
  // x -3 x 0.5 = -195, so 1000 becomes 805. With price 10 and 5 pieces it is -10 x 5 x 0.5 = -25.
  struct Case {
    const char* what;
    // The input need not be in standard form. A number may have blanks before it and text after a
    // blank, so " 150  Kc" reads as 150, and the separator line may hold any text, which is
    // written back empty. Missing lines count as empty or zero: a block cut after its share starts
    // from a balance of 0.
    std::string before;
    // The two extreme counts are the limits of a signed 32-bit integer. 65515 x 2147483647 is far
    // beyond that range, and -20 x -2147483648 = 42949672960 is too, so the net amount has to be
    // worked out in a wider type.
    const char* pieces;
    // The exact bytes of the new record. For the largest count the true product is
    // 140692391133205, while the expected text ends in 184: the real keeps fewer digits than that,
    // and the rounding is part of what is checked.
    std::string after;
  } cases[] = {
      {"0 pieces: written again in the standard forms",
       CrLfLines({"Kniha", " 150  Kc", "  7", "oddelovac", "Autor", "25", "12.5 Kc"}), "0",
       CrLfLines({"Kniha", "150", "7", "", "Autor", " 2.50000000000000E+0001", " 1.25000000000000E+0001"})},
      {"a negative count lowers pieces and balances",
       CrLfLines({"K", "150", "10", "", "A", "50", "1000"}), "-3",
       CrLfLines({"K", "150", "7", "", "A", " 5.00000000000000E+0001", " 8.05000000000000E+0002"})},
      {"a price below 20 lowers the balances", CrLfLines({"K", "10", "0", "", "A", "50", "0"}), "5",
       CrLfLines({"K", "10", "5", "", "A", " 5.00000000000000E+0001", "-2.50000000000000E+0001"})},
      {"a price of 20 keeps them", CrLfLines({"K", "20", "0", "", "A", "50", "7"}), "5",
       CrLfLines({"K", "20", "5", "", "A", " 5.00000000000000E+0001", " 7.00000000000000E+0000"})},
      {"a share of 0 keeps its balance", CrLfLines({"K", "150", "0", "", "A", "0", "3", "", "B", "100", "0"}), "4",
       CrLfLines({"K", "150", "4", "", "A", Zero, " 3.00000000000000E+0000", "", "B", " 1.00000000000000E+0002",
                  " 5.20000000000000E+0002"})},
      {"a record that ends after its header gains an empty block", CrLfLines({"K", "120", "0"}), "1",
       CrLfLines({"K", "120", "1", "", "", Zero, Zero})},
      {"an empty line after the last block adds one empty block", CrLfLines({"K", "120", "0", "", "A", "50", "0", ""}),
       "1", CrLfLines({"K", "120", "1", "", "A", " 5.00000000000000E+0001", " 5.00000000000000E+0001", "", "", Zero, Zero})},
      {"two empty lines add just one", CrLfLines({"K", "120", "0", "", "A", "50", "0", "", ""}), "1",
       CrLfLines({"K", "120", "1", "", "A", " 5.00000000000000E+0001", " 5.00000000000000E+0001", "", "", Zero, Zero})},
      {"a block cut after its share: the balance is the credit", CrLfLines({"K", "120", "0", "", "A", "50"}), "10",
       CrLfLines({"K", "120", "10", "", "A", " 5.00000000000000E+0001", " 5.00000000000000E+0002"})},
      {"the last line without its CR LF", "K\r\n120\r\n0\r\n\r\nA\r\n50", "10",
       CrLfLines({"K", "120", "10", "", "A", " 5.00000000000000E+0001", " 5.00000000000000E+0002"})},
      {"a block cut after its name", CrLfLines({"K", "120", "0", "", "A"}), "10",
       CrLfLines({"K", "120", "10", "", "A", Zero, Zero})},
      {"lines ended by CR alone", "K\r120\r0\r\rA\r50\r0\r", "10",
       CrLfLines({"K", "120", "10", "", "A", " 5.00000000000000E+0001", " 5.00000000000000E+0002"})},
      {"a 1Ah byte ends the record and is not carried",
       CrLfLines({"K", "120", "0", "", "A", "50", "0"}) + "\x1A" + CrLfLines({"", "B", "50", "0"}), "10",
       CrLfLines({"K", "120", "10", "", "A", " 5.00000000000000E+0001", " 5.00000000000000E+0002"})},
      {"names over 255 characters are cut", CrLfLines({longName, "120", "0", "", longName, "50", "0"}), "0",
       CrLfLines({longName.substr(0, 255), "120", "0", "", longName.substr(0, 255), " 5.00000000000000E+0001", Zero})},
      {"the credit in its order: share / 100, then times the net amount",
       CrLfLines({"K", "120", "0", "", "A", "0.199", "0"}), "10",
       CrLfLines({"K", "120", "10", "", "A", " 1.99000000000069E-0001", " 1.98999999999978E+0000"})},
      {"the largest count and price: the net amount does not wrap",
       CrLfLines({"K", "65535", "0", "", "A", "100", "0"}), "2147483647",
       CrLfLines({"K", "65535", "2147483647", "", "A", " 1.00000000000000E+0002", " 1.40692391133184E+0014"})},
      {"the smallest count", CrLfLines({"K", "0", "0", "", "A", "100", "0"}), "-2147483648",
       CrLfLines({"K", "0", "-2147483648", "", "A", " 1.00000000000000E+0002", " 4.29496729600000E+0010"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh directory for each case, so no lock file, journal or record of the case before can
    // affect it. The console member is not replaced.
    TearDown();
    SetUp();
    WriteFileBytes("DISKY/R", c.before);
    ScenarioResult r = Sell("R", c.pieces);
    // The exit code and output are printed because a run that ended early would otherwise show
    // only as a false condition.
    EXPECT_TRUE(r.waitingForKey) << r.exit.code << " " << r.exit.output;
    EXPECT_EQ(ReadFileBytes("DISKY/R"), c.after);
    ExpectNoTempFile("R");
  }
}

TEST_F(SalesEntryTest, FailuresInTheRecordStopTheProgramAndLeaveItUntouched) {
  // The faulty line is met only after the count was accepted, so each case expects the echoed
  // number in the box as well as the error code. "12.5" fails because a price must be a whole
  // number, "50%" because text follows the digits with no blank between.
  struct Case {
    const char* what;
    std::string record;
    const char* pieces;
    int code;
    const char* field;  // row 12 of the box
  } cases[] = {
      {"a price with a decimal point", CrLfLines({"K", "12.5", "0", "", "A", "50", "0"}), "10", 106,
       "║10           ║"},
      {"a share that is no number", CrLfLines({"K", "120", "0", "", "A", "50%", "0"}), "10", 106, "║10           ║"},
      {"a balance too large for the record", CrLfLines({"K", "1000", "0", "", "A", "1E38", "0"}), "1000", 205,
       "║1000         ║"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    WriteFileBytes("DISKY/R", c.record);
    ScenarioResult r = Sell("R", c.pieces);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exit.code, c.code);
    // All codes here have three digits, so to_string needs no padding and the text is 21
    // characters long, as the substr expects.
    EXPECT_EQ(r.exit.output.substr(0, 21), "Runtime error " + std::to_string(c.code) + " at ");
    EXPECT_EQ(ReadFileBytes("DISKY/R"), c.record);
    // The lock file and the journal's directory are expected even after a failure: by then the
    // rewrite had begun. Only the record's content and the absence of a TempFile show that it was
    // given up.
    ExpectNoTempFile("R");
    // The box with the yellow number stays: the error line does not clear the screen.
    EXPECT_TEXT(Screen(), Area::Rows(10, 13).Columns(33, 47), "╔═════════════╗", "║Pocet kusu   ║", c.field,
                "╚═════════════╝");
    EXPECT_FG(Screen(), Area::Row(12).Columns(33, 47), "FEEEEEEEEEEEEEF");
  }
}

TEST_F(SalesEntryTest, ALeftoverTempFileIsRefusedAndLeftAsItIs) {
  // A valid record on purpose, so that the refusal can only come from which file it is and not
  // from its content.
  const std::string leftover = CrLfLines({"K", "120", "0", "", "A", "50", "0"});
  // The TempFile is chosen once by its own name and once through a link that leads to it; both
  // ways must be refused.
  for (const char* name : {"tvkplaty.tmp", "ODKAZ"}) {
    SCOPED_TRACE(name);
    TearDown();
    SetUp();
    WriteFileBytes("DISKY/tvkplaty.tmp", leftover);
    // Made into a string so that the characters are compared and not the pointers.
    if (std::string(name) == "ODKAZ") {
      ASSERT_EQ(symlink("tvkplaty.tmp", "DISKY/ODKAZ"), 0);
    }
    console.F(4);
    Choose(console, name);
    // The pause of the green name uses up time first; the box then drops a key
    // already waiting, so the action waits until the box stands.
    console.Wait(1500).Then([&] {
      EXPECT_TEXT(Screen(), Area::Rows(10, 12).Columns(25, 55),
                  "╔═════════════════════════════╗",
                  "║CHYBA! Soubor nelze otevrit !║",
                  "╚═════════════════════════════╝");
      EXPECT_FG(Screen(), Area::Row(11).Columns(25, 55), "F44444444444444444444444444444F");
    });
    console.Enter().Type("5").Enter();  // the box closes; the rest goes to the main loop
    RunToIdle();
    EXPECT_TRUE(MainScreenIsBack());
    // Read by its real name in both rounds, so a write through the link would be noticed too.
    EXPECT_EQ(ReadFileBytes("DISKY/tvkplaty.tmp"), leftover);
    // Every rewrite that gets under way in these tests leaves the lock file behind, so its absence
    // shows that the refusal came earlier.
    EXPECT_FALSE(FileExists("DISKY/.tvkplaty.lock")) << "no rewrite was begun";
  }
}

}  // namespace
