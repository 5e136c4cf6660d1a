// F2: the new record dialog, the author entry and the record file it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "console/console.h"
#include "shell/program_state.h"
#include "support/scenario.h"

namespace {

class NewRecordTest : public ScenarioTest {};

void ExpectHint(const CellScreen& screen, std::string_view text, std::initializer_list<std::string_view> red) {
  EXPECT_EQ(CellsText(screen, 25, 1, 79), std::string(text) + std::string(79 - text.size(), ' '));
  EXPECT_EQ(FgRow(screen, 25).substr(0, text.size()), HintColours(text, red));
  EXPECT_EQ(BgRow(screen, 25).substr(0, 79), std::string(79, '7'));
}

// Columns from..to of a row in one foreground and one background colour.
void ExpectColours(const CellScreen& screen, int row, int from, int to, char fg, char bg) {
  const size_t n = static_cast<size_t>(to - from + 1);
  if (fg != ' ') {
    EXPECT_EQ(FgRow(screen, row).substr(static_cast<size_t>(from - 1), n), std::string(n, fg)) << row;
  }
  EXPECT_EQ(BgRow(screen, row).substr(static_cast<size_t>(from - 1), n), std::string(n, bg)) << row;
}

const std::string WorkedExample = CrLfLines({"Atlas", "150", "0", "", "Autor Jedna", " 2.50000000000000E+0001", "0", "",
                                             "Autor Dva", " 3.33329999999842E+0001", "0"});

TEST_F(NewRecordTest, WorkedExampleByteForByte) {
  ScriptedConsole c;
  c.F(2).Line("Atlas").Line("150").Line("atlas").Enter();
  c.Line("Autor Jedna").Line("25").Enter();
  c.Line("Autor Dva").Line("33.333").Tab().Enter();
  RunToIdle(c);
  const std::string bytes = ReadFileBytes("DISKY/atlas");
  EXPECT_EQ(bytes, WorkedExample);
  EXPECT_EQ(bytes.size(), 99u);
  EXPECT_EQ(DirectoryNames("DISKY"), std::vector<std::string>{"atlas"});
  EXPECT_EQ(Cells(25, 1, 14), "F2 Novy Zaznam") << "back on the main screen";
  EXPECT_EQ(Row(12), Repeat("\u2592", 80));
  EXPECT_EQ(State.lastKey, 13);
}

TEST_F(NewRecordTest, DialogBoxLabelsFieldsAndEchoes) {
  ScriptedConsole c;
  c.F(2).Then([&] {
    const CellScreen& s = Screen();
    EXPECT_EQ(Cells(10, 20, 60), BoxTop(41));
    EXPECT_EQ(Cells(21, 20, 60), BoxBottom(41));
    for (int row = 11; row <= 20; ++row) {
      EXPECT_EQ(Cells(row, 20, 20), "\u2551") << row;
      EXPECT_EQ(Cells(row, 60, 60), "\u2551") << row;
    }
    ExpectColours(s, 10, 20, 60, 'F', '7');
    EXPECT_EQ(Cells(11, 30, 51), "Vytvorit novou polozku");
    ExpectColours(s, 11, 30, 51, '0', '7');
    EXPECT_EQ(Cells(13, 22, 28), " Nazev:");
    EXPECT_EQ(Cells(15, 22, 28), "  Cena:");
    EXPECT_EQ(Cells(17, 22, 28), "Soubor:");
    for (int row : {13, 15, 17}) {
      ExpectColours(s, row, 22, 28, '0', '7');
      ExpectColours(s, row, 30, 57, ' ', '0');
      EXPECT_EQ(Cells(row, 29, 59), std::string(31, ' ')) << row;
      ExpectColours(s, row, 29, 29, ' ', '7');
      ExpectColours(s, row, 58, 59, ' ', '7');
    }
    EXPECT_EQ(Cells(19, 34, 46), " Ano      Ne ");
    ExpectColours(s, 19, 34, 38, '0', '2');
    ExpectColours(s, 19, 43, 46, '0', '2');
    ExpectHint(s, "Vlozte znaky a cisla   ENTER Dalsi radek", {"ENTER"});
    EXPECT_EQ(Row(9), Repeat("\u2592", 80)) << "drawn over the main screen";
  });
  c.Line("Atlas").Then([&] {
    EXPECT_EQ(Cells(13, 30, 35), "Atlas ");
    ExpectColours(Screen(), 13, 30, 34, 'E', '0');
    ExpectHint(Screen(), "Vlozte jen cisla [Kc]   ENTER Dalsi radek", {"ENTER"});
  });
  c.Line("150").Then([&] {
    ExpectColours(Screen(), 15, 30, 32, 'E', '0');
    ExpectHint(Screen(), "Zadejte nazev souboru (pismena,cisla,tecka)   ENTER Potvrzeni", {"ENTER"});
  });
  c.Line("atlas").Then([&] {
    EXPECT_EQ(Cells(17, 30, 35), "atlas ");
    ExpectColours(Screen(), 17, 30, 34, 'E', '0');
    ExpectHint(Screen(), "TAB Vyber moznosti   ENTER Potvrzeni moznosti", {"TAB", "ENTER"});
    ExpectColours(Screen(), 19, 34, 38, 'F', '2');
    ExpectColours(Screen(), 19, 43, 46, '0', '2');
  });
  c.Enter().Then([&] {
    // The author entry, over the main screen drawn after the confirmation.
    const CellScreen& s = Screen();
    EXPECT_EQ(Cells(10, 20, 60), BoxTop(41));
    EXPECT_EQ(Cells(19, 20, 60), BoxBottom(41));
    EXPECT_EQ(Row(20), Repeat("\u2592", 80));
    EXPECT_EQ(Row(21), Repeat("\u2592", 80));
    EXPECT_EQ(Cells(11, 25, 55), "Vlozte udaje o (spolu)autorovi:");
    ExpectColours(s, 11, 25, 55, '0', '7');
    EXPECT_EQ(Cells(13, 22, 37), "Jmeno, Prijmeni:");
    EXPECT_EQ(Cells(15, 22, 37), "    Podil v [%]:");
    for (int row : {13, 15}) {
      ExpectColours(s, row, 22, 37, '0', '7');
      EXPECT_EQ(Cells(row, 38, 59), std::string(22, ' '));
      ExpectColours(s, row, 38, 38, ' ', '7');
      ExpectColours(s, row, 39, 58, ' ', '0');
      ExpectColours(s, row, 59, 59, ' ', '7');
    }
    EXPECT_EQ(Cells(17, 34, 46), " Ano      Ne ");
    ExpectColours(s, 17, 34, 38, '0', '2');
    ExpectColours(s, 17, 43, 46, '0', '2');
    ExpectHint(s, "Zadejte pojmenovani pomoci pismen", {});
  });
  c.Line("Autor Jedna").Then([&] {
    EXPECT_EQ(Cells(13, 39, 49), "Autor Jedna");
    ExpectColours(Screen(), 13, 39, 49, 'F', '0');
    ExpectHint(Screen(), "Zadejte udaj v procentech (i s desetinnymi misty)", {});
  });
  c.Line("25").Then([&] {
    EXPECT_EQ(Cells(15, 39, 45), "25.000 ");
    ExpectColours(Screen(), 15, 39, 44, 'F', '0');
    ExpectHint(Screen(), "Dalsi autor?   TAB Vyber   ENTER Potvrzeni", {"TAB", "ENTER"});
    ExpectColours(Screen(), 17, 34, 38, 'F', '2');
  });
  c.Enter().Then([&] {
    // The next author's entry is drawn afresh over the previous one.
    EXPECT_EQ(Cells(13, 39, 58), std::string(20, ' '));
    EXPECT_EQ(Cells(15, 39, 58), std::string(20, ' '));
    ExpectColours(Screen(), 17, 34, 38, '0', '2');
  });
  RunToIdle(c);

  // The confirmed values, light green on black, for the 333 ms pause.
  ASSERT_EQ(c.pauses.size(), 1u);
  EXPECT_EQ(c.pauses[0].ms, 333);
  const CellScreen& shot = c.pauses[0].screen;
  EXPECT_EQ(CellsText(shot, 13, 30, 34), "Atlas");
  EXPECT_EQ(CellsText(shot, 15, 30, 32), "150");
  EXPECT_EQ(CellsText(shot, 17, 30, 34), "atlas");
  for (int row : {13, 15, 17}) ExpectColours(shot, row, 30, 32, 'A', '0');
}

// After "Ano" the values are written with the whole screen as the window: a
// long one runs over the border and wraps at column 80.
TEST_F(NewRecordTest, ConfirmedLongNameRunsOverTheBorder) {
  const std::string name = std::string(51, 'p') + "123456789";
  ScriptedConsole c;
  c.F(2).Line(name).Line("1").Line("r").Enter();
  RunToIdle(c);
  ASSERT_EQ(c.pauses.size(), 1u);
  const CellScreen& shot = c.pauses[0].screen;
  EXPECT_EQ(CellsText(shot, 13, 30, 80), std::string(51, 'p'));
  EXPECT_EQ(CellsText(shot, 14, 1, 10), "123456789\u2592");
  ExpectColours(shot, 13, 30, 80, 'A', '0');
  ExpectColours(shot, 14, 1, 9, 'A', '0');
}

TEST_F(NewRecordTest, FileNameRuleOneMessagePerOffendingCharacter) {
  struct Case {
    std::vector<std::string> names;  // typed one after another; the last one keeps the rule
    int messages;
    std::string lastMessageShows;  // the field during the last message's pause
  } cases[] = {
      {{"atlas.txt"}, 0, ""},
      {{"ATLAS.TXT"}, 0, ""},
      {{"Ab.09.z"}, 0, ""},
      {{"a1*b", "ok"}, 1, "Toto neni platny nazev!     "},
      {{"a b", "ok"}, 1, "Toto neni platny nazev!     "},
      {{"a/b", "ok"}, 1, "Toto neni platny nazev!     "},
      {{"\x82t", "ok"}, 1, "Toto neni platny nazev!     "},  // an accented letter
      // The second message goes on from the cursor and wraps in the field.
      {{"a*b c", "ok"}, 2, "neni platny nazev!          "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.names.front());
    std::filesystem::remove_all("DISKY");
    std::filesystem::create_directory("DISKY");
    ScriptedConsole c;
    c.F(2).Line("P").Line("1");
    for (const std::string& name : k.names) c.Line(name);
    c.Enter().Line("A").Line("1").Tab().Enter();
    RunToIdle(c);
    EXPECT_EQ(c.Refusals(), k.messages);
    EXPECT_EQ(DirectoryNames("DISKY"), std::vector<std::string>{k.names.back()}) << "used exactly as typed";
    if (k.messages > 0) {
      const CellScreen& shot = c.pauses[static_cast<size_t>(k.messages - 1)].screen;
      EXPECT_EQ(CellsText(shot, 17, 30, 57), k.lastMessageShows);
      EXPECT_EQ(FgRow(shot, 17).substr(29, 18), std::string(18, '4'));
    }
  }
}

// A record that cannot be created: the ErrorBox over the main screen, then
// the main screen; nothing is written and nothing outside DISKY/ is touched.
TEST_F(NewRecordTest, RecordThatCannotBeCreatedShowsTheErrorBox) {
  const std::string old = CrLfLines({"Stary", "99", "5", "", "X", " 1.00000000000000E+0001", "0"});
  struct Case {
    std::string name;
    bool withDirectory;
  } cases[] = {
      {"", true},              // the path is the directory itself
      {"atlas", true},         // exists: never replaced
      {"ATLAS", true},         // the same name but for its case: one record on the PC
      {"Atlas", true},
      {"atlaS", true},
      {".", true},
      {"..", true},
      {".hidden", true},       // the chooser would never offer it
      {"tvkplaty.tmp", true},  // the rewrite's own file
      {"TVKPLATY.TMP", true},
      {"novy", false},         // no records directory
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("name '" + k.name + "'");
    std::filesystem::remove_all("DISKY");
    if (k.withDirectory) {
      std::filesystem::create_directory("DISKY");
      WriteFileBytes("DISKY/atlas", old);
    }
    const std::vector<std::string> before = DirectoryNames("DISKY");
    ScriptedConsole c;
    c.F(2).Line("Novy").Line("7").Line(k.name).Enter();
    {
      // The box first drops a key already waiting, so the check waits until
      // the box waits (past the 333 ms of the confirmed echo).
      c.Wait(500).Then([&] {
        EXPECT_EQ(Cells(11, 26, 54), "CHYBA! Soubor nelze vytvorit!");
        ExpectColours(Screen(), 11, 26, 54, '4', '7');
        EXPECT_EQ(Cells(10, 25, 55), BoxTop(31));
        EXPECT_EQ(Row(13), Repeat("\u2592", 80)) << "over the main screen";
        ExpectHint(Screen(), "Stiskni ENTER pro navrat do hl.menu", {"ENTER"});
      });
      c.Key('x');
    }
    RunToIdle(c);
    EXPECT_EQ(Cells(25, 1, 14), "F2 Novy Zaznam");
    EXPECT_EQ(Row(11), Repeat("\u2592", 80));
    EXPECT_EQ(DirectoryNames("."), k.withDirectory ? std::vector<std::string>{"DISKY"} : std::vector<std::string>{});
    if (k.withDirectory) {
      EXPECT_EQ(ReadFileBytes("DISKY/atlas"), old) << "the existing record is untouched";
      EXPECT_EQ(DirectoryNames("DISKY"), before) << "nothing is created, not even a hidden file";
    }
  }
}

TEST_F(NewRecordTest, NeAtTheConfirmationWritesNothing) {
  WriteFileBytes("DISKY/jiny", "x\r\n");
  ScriptedConsole c;
  c.F(2).Line("Atlas").Line("150").Line("atlas").Tab().Enter();
  RunToIdle(c);
  EXPECT_EQ(DirectoryNames("DISKY"), std::vector<std::string>{"jiny"});
  EXPECT_EQ(ReadFileBytes("DISKY/jiny"), "x\r\n");
  EXPECT_TRUE(c.pauses.empty()) << "no confirmed echo";
  EXPECT_EQ(Cells(25, 1, 14), "F2 Novy Zaznam");
  EXPECT_EQ(Row(17), Repeat("\u2592", 80));
}

TEST_F(NewRecordTest, EveryFurtherAuthorAddsFourLines) {
  ScriptedConsole one;
  one.F(2).Line("").Line("0").Line("one").Enter().Line("Sam").Line("100").Tab().Enter();
  RunToIdle(one);
  EXPECT_EQ(ReadFileBytes("DISKY/one"), CrLfLines({"", "0", "0", "", "Sam", " 1.00000000000000E+0002", "0"}))
      << "seven lines; an empty project name is an empty line 1";

  ScriptedConsole three;
  three.F(2).Line("Trio").Line("65535").Line("three").Enter();
  three.Line("A").Line("50").Enter().Line("B").Line("30").Enter().Line("C").Line("20").Tab().Enter();
  RunToIdle(three);
  EXPECT_EQ(ReadFileBytes("DISKY/three"),
            CrLfLines({"Trio", "65535", "0", "", "A", " 5.00000000000000E+0001", "0", "", "B",
                       " 3.00000000000000E+0001", "0", "", "C", " 2.00000000000000E+0001", "0"}));
  // And F2 works again afterwards: the first record is kept beside it.
  EXPECT_EQ(DirectoryNames("DISKY"), (std::vector<std::string>{"one", "three"}));
}

// A record is complete only after its last author; when the program ends
// before that, the half record this run created is removed.
TEST_F(NewRecordTest, BreakKeyDuringTheAuthorsLeavesNoHalfRecord) {
  ScriptedConsole c;
  c.F(2).Line("Atlas").Line("150").Line("atlas").Enter().Line("Autor Jedna").Line("25").Enter();
  c.Line("Autor Dva").Type("3").Break();
  ProgramExit end = RunToEnd(c);
  EXPECT_EQ(end.code, 255);
  EXPECT_TRUE(DirectoryNames("DISKY").empty());
}

TEST_F(NewRecordTest, WriteFailureEndsTheProgramAndRemovesTheHalfRecord) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  ScriptedConsole c;
  c.F(2).Line("Atlas").Line("150").Line("atlas").Enter().Line("Autor Jedna").Line("25");
  // A full disk: from here on no file may grow beyond 20 bytes.
  c.Then([&] {
    rlimit small = saved;
    small.rlim_cur = 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  });
  c.Tab().Enter();
  ScenarioResult r = RunScenario(c);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  ASSERT_TRUE(r.ended) << ScreenDump(TheScreen);
  EXPECT_EQ(r.exit.code, 101);
  EXPECT_EQ(r.exit.output.substr(0, 21), "Runtime error 101 at ");
  EXPECT_EQ(r.exit.output.size(), 21u + 9u + 3u) << r.exit.output;
  EXPECT_TRUE(DirectoryNames("DISKY").empty());
}

}  // namespace

namespace {

class NewRecordFileTest : public ScenarioTest {};

bool IsNewRecordTemporary(const std::string& name) { return name.rfind(".tvkplaty.new.", 0) == 0; }

// While the authors are typed the record exists only under a hidden name
// that the chooser never offers; it takes its own name after the last author.
TEST_F(NewRecordFileTest, TheRecordAppearsOnlyWhenComplete) {
  ScriptedConsole c;
  c.F(2).Line("Atlas").Line("150").Line("atlas").Enter().Line("Autor Jedna").Line("25").Then([&] {
    const std::vector<std::string> names = DirectoryNames("DISKY");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(IsNewRecordTemporary(names[0])) << names[0];
    EXPECT_EQ(names[0].size(), 20u) << names[0];
  });
  c.Enter().Line("Autor Dva").Line("33.333").Tab().Enter();
  RunToIdle(c);
  EXPECT_EQ(ReadFileBytes("DISKY/atlas"), WorkedExample);
  EXPECT_EQ(DirectoryNames("DISKY"), std::vector<std::string>{"atlas"});
}

// A temporary left by a killed program (no lock on it) is removed by the next
// F2; one that another running program holds locked stays.
TEST_F(NewRecordFileTest, StaleTemporariesGoAtTheNextF2) {
  WriteFileBytes("DISKY/.tvkplaty.new.stale1", "Pul");
  WriteFileBytes("DISKY/.tvkplaty.new.live01", "Atlas\r\n");
  const int live = open("DISKY/.tvkplaty.new.live01", O_RDONLY);
  ASSERT_GE(live, 0);
  ASSERT_EQ(flock(live, LOCK_EX), 0);
  ScriptedConsole c;
  c.F(2).Line("Novy").Line("7").Line("novy").Enter().Line("A").Line("1").Tab().Enter();
  RunToIdle(c);
  close(live);
  EXPECT_EQ(DirectoryNames("DISKY"), (std::vector<std::string>{".tvkplaty.new.live01", "novy"}));
  EXPECT_EQ(ReadFileBytes("DISKY/.tvkplaty.new.live01"), "Atlas\r\n");
}

// Another program creates a file of the record's name, in any case of its
// letters, while the authors are typed: it is never replaced; this record is
// not made, and the ErrorBox says so.
TEST_F(NewRecordFileTest, ANameTakenMeanwhileIsNeverReplaced) {
  const std::string other = CrLfLines({"Jiny", "99", "5", "", "X", " 1.00000000000000E+0001", "0"});
  for (const std::string taken : {"atlas", "ATLAS", "Atlas"}) {
    SCOPED_TRACE(taken);
    std::filesystem::remove_all("DISKY");
    std::filesystem::create_directory("DISKY");
    ScriptedConsole c;
    c.F(2).Line("Atlas").Line("150").Line("atlas").Enter().Line("Autor").Then([&] {
      WriteFileBytes("DISKY/" + taken, other);
    });
    c.Line("25").Tab().Enter().Wait(500).Then([&] {
      EXPECT_EQ(Cells(11, 26, 54), "CHYBA! Soubor nelze vytvorit!");
      ExpectHint(Screen(), "Stiskni ENTER pro navrat do hl.menu", {"ENTER"});
    });
    c.Key('x');
    RunToIdle(c);
    EXPECT_EQ(Cells(25, 1, 14), "F2 Novy Zaznam");
    EXPECT_EQ(DirectoryNames("DISKY"), std::vector<std::string>{taken});
    EXPECT_EQ(ReadFileBytes("DISKY/" + taken), other);
  }
}

}  // namespace
