// The input field: number reading, the refusal with its pause and retry, and
// the one-row window's echo, through the fields of F2 and directly.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "console/console.h"
#include "shell/field_input.h"
#include "shell/program_state.h"
#include "shell/shell.h"
#include "support/scenario.h"

namespace {

class FieldInputTest : public ScenarioTest {};

// The price field of F2, as a user meets it: every case types its lines into
// the field, then a file name, and answers "Ne".
TEST_F(FieldInputTest, PriceFieldReadsOneWholeNumberPerLine) {
  struct Case {
    std::vector<std::string> lines;
    int refusals;
    std::string field, colours;  // the field's 28 cells: the echo, in yellow
  } cases[] = {
      {{"abc", "5"}, 1, "5                           ", "E777777777777777777777777777"},
      {{"12 34"}, 0, "12                          ", "EE77777777777777777777777777"},
      // The 25 goes with the refused line.
      {{"abc 25", "6"}, 1, "6                           ", "E777777777777777777777777777"},
      // Blank lines are passed over without a message.
      {{"", "   ", "150"}, 0, "150                         ", "EEE7777777777777777777777777"},
      {{"150.0", "150Kc", "7"}, 2, "7                           ", "E777777777777777777777777777"},
      {{"150 Kc"}, 0, "150                         ", "EEE7777777777777777777777777"},
      {{"$FF"}, 0, "255                         ", "EEE7777777777777777777777777"},
      {{"+5"}, 0, "5                           ", "E777777777777777777777777777"},
      {{"0"}, 0, "0                           ", "E777777777777777777777777777"},
      {{"65535"}, 0, "65535                       ", "EEEEE77777777777777777777777"},
      {{"$FFFF"}, 0, "65535                       ", "EEEEE77777777777777777777777"},
      // Outside 0 to 65535: refused, never kept modulo 65536.
      {{"-1", "70000", "65536", "$10000", "$FFFFFFFF", "3"}, 5, "3                           ", "E777777777777777777777777777"},
      {{"2147483648", "8"}, 1, "8                           ", "E777777777777777777777777777"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front());
    ScriptedConsole run;
    run.F(2).Line("Atlas");
    for (const std::string& line : c.lines) run.Line(line);
    run.Then([&] {
      EXPECT_TEXT(Screen(), Area::Row(15).Columns(30, 57), c.field);
      EXPECT_FG(Screen(), Area::Row(15).Columns(30, 57), c.colours);
      EXPECT_BG(Screen(), Area::Row(15).Columns(29, 58), "700000000000000000000000000007");
    });
    run.Line("x").Tab().Enter();
    RunToIdle(run);
    EXPECT_EQ(run.Refusals(), c.refusals);
    EXPECT_EQ(run.ElapsedMs(), 999 * c.refusals) << "nothing else pauses before the confirmation";
    EXPECT_TRUE(DirectoryNames("DISKY").empty());
  }
}

TEST_F(FieldInputTest, RefusalShowsTheMessageInRedForTheWholePause) {
  console.F(2).Line("Atlas").Line("abc");
  RunToIdle();
  ASSERT_EQ(console.pauses.size(), 1u);
  const ScriptedConsole::Shot& shot = console.pauses[0];
  EXPECT_EQ(shot.ms, 999);
  // The typed line has scrolled away; the message stands alone.
  EXPECT_TEXT(shot.screen, Area::Row(15).Columns(29, 58), " Vlozte cele cislo!           ");
  EXPECT_FG(shot.screen, Area::Row(15).Columns(29, 58), "044444444444444444477777777770");
  EXPECT_BG(shot.screen, Area::Row(15).Columns(29, 58), "700000000000000000000000000007");
  // After the pause the field is blank again and waits for a new line.
  EXPECT_TEXT(Screen(), Area::Row(15).Columns(29, 58), "                              ");
  EXPECT_TEXT(Screen(), Area::Row(25),
              "Vlozte jen cisla [Kc]   ENTER Dalsi radek                                       ");
}

TEST_F(FieldInputTest, EmptyLineShowsNoMessageAndWaitsOnABlankField) {
  console.F(2).Line("Atlas").Type("12").Then([&] {
    EXPECT_TEXT(Screen(), Area::Row(15).Columns(30, 57), "12                          ");
    EXPECT_FG(Screen(), Area::Row(15).Columns(30, 57), "7777777777777777777777777777");  // typed in light grey
  });
  console.Key(8).Key(8).Enter().Then([&] {
    EXPECT_TEXT(Screen(), Area::Row(15).Columns(30, 57), "                            ");
  });
  RunToIdle();
  EXPECT_TRUE(console.pauses.empty());
  EXPECT_TEXT(Screen(), Area::Row(15).Columns(30, 57), "                            ");
}

// The share field is 20 columns wide, exactly the width of its message.
TEST_F(FieldInputTest, ShareMessageFillsItsFieldForTheWholePause) {
  console.F(2).Line("Atlas").Line("150").Line("r").Enter().Line("Autor").Line("33,3");
  RunToIdle();
  ASSERT_EQ(console.pauses.size(), 2u);
  EXPECT_EQ(console.pauses[0].ms, 333);
  const ScriptedConsole::Shot& shot = console.pauses[1];
  EXPECT_EQ(shot.ms, 999);
  EXPECT_TEXT(shot.screen, Area::Row(15).Columns(20, 60),
              "║     Podil v [%]: Vlozte realne cislo! ║");  // nothing beyond the field
  EXPECT_FG(shot.screen, Area::Row(15).Columns(38, 59), "0444444444444444444440");
  EXPECT_TEXT(Screen(), Area::Row(15).Columns(20, 60), "║     Podil v [%]:                      ║");
}

// Shares: echoed in fixed form with 3 decimals, written in exponent form; a
// share beyond the largest Real6 (about 1.7e38) is refused like a non-number.
TEST_F(FieldInputTest, ShareFieldEchoesAndWritesTheStoredValue) {
  struct Case {
    std::vector<std::string> lines;
    int refusals;
    std::string field, colours;  // the field's 20 cells: the echo, in white
    std::string written;
  } cases[] = {
      {{"25"}, 0, "25.000              ", "FFFFFF77777777777777", " 2.50000000000000E+0001"},
      {{"33.333"}, 0, "33.333              ", "FFFFFF77777777777777", " 3.33329999999842E+0001"},
      {{"-5"}, 0, "-5.000              ", "FFFFFF77777777777777", "-5.00000000000000E+0000"},
      {{"12.5 %"}, 0, "12.500              ", "FFFFFF77777777777777", " 1.25000000000000E+0001"},
      {{"", "0"}, 0, "0.000               ", "FFFFF777777777777777", " 0.00000000000000E+0000"},
      {{"1e-40"}, 0, "0.000               ", "FFFFF777777777777777", " 0.00000000000000E+0000"},
      {{"33,3", "abc 7", "1e39", "-1.71e38", "1"}, 4, "1.000               ", "FFFFF777777777777777", " 1.00000000000000E+0000"},
      // Stored as 1.70000000000001566e38, echoed in the 26 characters of the
      // exponent layout: too wide for the field, it wraps.
      {{"1.7e38"}, 0, "E+0038              ", "FFFFFFFFFFFFFFFFFFFF", " 1.70000000000002E+0038"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front());
    ScriptedConsole run;
    std::filesystem::remove("DISKY/r");
    run.F(2).Line("Atlas").Line("150").Line("r").Enter().Line("Autor");
    for (const std::string& line : c.lines) run.Line(line);
    run.Then([&] {
      EXPECT_TEXT(Screen(), Area::Row(15).Columns(39, 58), c.field);
      EXPECT_FG(Screen(), Area::Row(15).Columns(39, 58), c.colours);
    });
    run.Tab().Enter();
    RunToIdle(run);
    EXPECT_EQ(run.Refusals(), c.refusals);
    EXPECT_EQ(ReadFileBytes("DISKY/r"), CrLfLines({"Atlas", "150", "0", "", "Autor", c.written, "0"}));
  }
}

// A text as wide as its field wraps the one-row window and leaves it blank;
// a longer one shows what follows its last full width. The value keeps it all.
TEST_F(FieldInputTest, TextFieldsKeepTheWholeLineAndShowTheLastWrap) {
  const std::string exact(28, 'n');
  const std::string longer = std::string(28, 'm') + "xy";
  const std::string author(20, 'a');
  console.F(2).Line(exact).Then([&] {
    EXPECT_TEXT(Screen(), Area::Row(13).Columns(29, 58), "                              ");
  });
  console.Line("1").Line("r").Then([&] {
    EXPECT_TEXT(Screen(), Area::Row(13).Columns(29, 58),
                "                              ");  // the echo wrapped too
  });
  console.Enter().Line(author).Then([&] {
    EXPECT_TEXT(Screen(), Area::Row(13).Columns(38, 59), "                      ");
  });
  console.Line("1").Tab().Enter();
  RunToIdle();
  EXPECT_EQ(ReadFileBytes("DISKY/r"), CrLfLines({exact, "1", "0", "", author, " 1.00000000000000E+0000", "0"}));

  ScriptedConsole second;
  second.F(2).Line(longer).Then([&] {
    EXPECT_TEXT(Screen(), Area::Row(13).Columns(29, 58), " xy                           ");
    EXPECT_FG(Screen(), Area::Row(13).Columns(29, 58), "0EEEEEEEEEEEEEEEEEEEEEEEEEEEE0");
  });
  second.Line("1").Line("r2").Enter().Line("").Line("1").Tab().Enter();
  RunToIdle(second);
  EXPECT_EQ(ReadFileBytes("DISKY/r2"), CrLfLines({longer, "1", "0", "", "", " 1.00000000000000E+0000", "0"}))
      << "an empty author name is an empty line";
}

// Called directly: the retry is light grey whatever the input colour, the
// caller's check takes the refusal path, and the field stays the window.
TEST_F(FieldInputTest, RetryIsLightGreyAndTheCheckRefusesLikeTheReading) {
  TheScreen = CellScreen();
  ConnectConsole(console);
  ConnectConsoleStreams();
  console.Type("x").Then([&] {
    EXPECT_TEXT(Screen(), Area::Row(12).Columns(33, 47), " x             ");
    EXPECT_FG(Screen(), Area::Row(12).Columns(33, 47), "7FFFFFFFFFFFFF7");  // the first attempt white
  });
  console.Enter().Type("4").Then([&] {
    EXPECT_TEXT(Screen(), Area::Row(12).Columns(33, 47), " 4             ");
    EXPECT_FG(Screen(), Area::Row(12).Columns(33, 47), "777777777777777");  // the retry light grey
  });
  console.Enter().Line("9 9");
  const FieldCheck odd = [](const FieldValue& v) { return v.whole % 2 == 1; };
  FieldValue value = FieldInput(34, 46, 12, 15, FieldKind::Whole, "Cele cislo!", odd);
  EXPECT_EQ(value.whole, 9);
  EXPECT_EQ(console.Refusals(), 2) << "x by the reading, 4 by the check";
  EXPECT_TEXT(console.pauses[1].screen, Area::Row(12).Columns(33, 47), " Cele cislo!   ");
  const Window& w = TheScreen.ActiveWindow();
  EXPECT_EQ(w.left, 34);
  EXPECT_EQ(w.right, 46);
  EXPECT_EQ(w.top, 12);
  EXPECT_EQ(w.bottom, 12);
  EXPECT_EQ((TheScreen.Attribute() >> 4) & 7, 0) << "background black";
  // The next field starts on a new line: the rest of "9 9" was dropped.
  console.Line("3");
  EXPECT_EQ(FieldInput(34, 46, 12, 15, FieldKind::Whole, "Cele cislo!").whole, 3);
}

}  // namespace
