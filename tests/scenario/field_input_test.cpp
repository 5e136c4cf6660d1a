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

std::string Chars(char c, size_t n) { return std::string(n, c); }

// The price field of F2, as a user meets it: every case types its lines into
// the field, then a file name, and answers "Ne".
TEST_F(FieldInputTest, PriceFieldReadsOneWholeNumberPerLine) {
  struct Case {
    std::vector<std::string> lines;
    int refusals;
    std::string echo;
  } cases[] = {
      {{"abc", "5"}, 1, "5"},
      {{"12 34"}, 0, "12"},
      {{"abc 25", "6"}, 1, "6"},  // the 25 goes with the refused line
      {{"", "   ", "150"}, 0, "150"},  // blank lines are passed over without a message
      {{"150.0", "150Kc", "7"}, 2, "7"},
      {{"150 Kc"}, 0, "150"},
      {{"$FF"}, 0, "255"},
      {{"+5"}, 0, "5"},
      {{"0"}, 0, "0"},
      {{"65535"}, 0, "65535"},
      {{"$FFFF"}, 0, "65535"},
      // Outside 0 to 65535: refused, never kept modulo 65536.
      {{"-1", "70000", "65536", "$10000", "$FFFFFFFF", "3"}, 5, "3"},
      {{"2147483648", "8"}, 1, "8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front());
    ScriptedConsole run;
    run.F(2).Line("Atlas");
    for (const std::string& line : c.lines) run.Line(line);
    run.Then([&] {
      EXPECT_EQ(Cells(15, 30, 57), c.echo + Chars(' ', 28 - c.echo.size()));
      EXPECT_EQ(FgRow(Screen(), 15).substr(29, c.echo.size()), Chars('E', c.echo.size())) << "yellow";
      EXPECT_EQ(BgRow(Screen(), 15).substr(29, 28), Chars('0', 28));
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
  EXPECT_EQ(CellsText(shot.screen, 15, 30, 57), "Vlozte cele cislo!" + Chars(' ', 10))
      << "the typed line has scrolled away; the message stands alone";
  EXPECT_EQ(FgRow(shot.screen, 15).substr(29, 18), Chars('4', 18));
  EXPECT_EQ(BgRow(shot.screen, 15).substr(29, 28), Chars('0', 28));
  // After the pause the field is blank again and waits for a new line.
  EXPECT_EQ(Cells(15, 30, 57), Chars(' ', 28));
  EXPECT_EQ(Cells(25, 1, 41), "Vlozte jen cisla [Kc]   ENTER Dalsi radek");
}

TEST_F(FieldInputTest, EmptyLineShowsNoMessageAndWaitsOnABlankField) {
  console.F(2).Line("Atlas").Type("12").Then([&] {
    EXPECT_EQ(Cells(15, 30, 31), "12");
    EXPECT_EQ(FgRow(Screen(), 15).substr(29, 2), "77") << "typed in light grey";
  });
  console.Key(8).Key(8).Enter().Then([&] { EXPECT_EQ(Cells(15, 30, 57), Chars(' ', 28)); });
  RunToIdle();
  EXPECT_TRUE(console.pauses.empty());
  EXPECT_EQ(Cells(15, 30, 57), Chars(' ', 28));
}

// The share field is 20 columns wide, exactly the width of its message.
TEST_F(FieldInputTest, ShareMessageFillsItsFieldForTheWholePause) {
  console.F(2).Line("Atlas").Line("150").Line("r").Enter().Line("Autor").Line("33,3");
  RunToIdle();
  ASSERT_EQ(console.pauses.size(), 2u);
  EXPECT_EQ(console.pauses[0].ms, 333);
  const ScriptedConsole::Shot& shot = console.pauses[1];
  EXPECT_EQ(shot.ms, 999);
  EXPECT_EQ(CellsText(shot.screen, 15, 39, 58), "Vlozte realne cislo!");
  EXPECT_EQ(FgRow(shot.screen, 15).substr(38, 20), Chars('4', 20));
  EXPECT_EQ(CellsText(shot.screen, 15, 59, 60), " \u2551") << "nothing beyond the field";
  EXPECT_EQ(Cells(15, 39, 58), Chars(' ', 20));
}

// Shares: echoed in fixed form with 3 decimals, written in exponent form; a
// share beyond the largest Real6 (about 1.7e38) is refused like a non-number.
TEST_F(FieldInputTest, ShareFieldEchoesAndWritesTheStoredValue) {
  struct Case {
    std::vector<std::string> lines;
    int refusals;
    std::string echo;
    std::string written;
  } cases[] = {
      {{"25"}, 0, "25.000", " 2.50000000000000E+0001"},
      {{"33.333"}, 0, "33.333", " 3.33329999999842E+0001"},
      {{"-5"}, 0, "-5.000", "-5.00000000000000E+0000"},
      {{"12.5 %"}, 0, "12.500", " 1.25000000000000E+0001"},
      {{"", "0"}, 0, "0.000", " 0.00000000000000E+0000"},
      {{"1e-40"}, 0, "0.000", " 0.00000000000000E+0000"},
      {{"33,3", "abc 7", "1e39", "-1.71e38", "1"}, 4, "1.000", " 1.00000000000000E+0000"},
      {{"1.7e38"}, 0, "", " 1.70000000000002E+0038"},  // stored as 1.70000000000001566e38; too wide to echo in the field
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front());
    ScriptedConsole run;
    std::filesystem::remove("DISKY/r");
    run.F(2).Line("Atlas").Line("150").Line("r").Enter().Line("Autor");
    for (const std::string& line : c.lines) run.Line(line);
    run.Then([&] {
      if (c.echo.empty()) return;
      EXPECT_EQ(Cells(15, 39, 58), c.echo + Chars(' ', 20 - c.echo.size()));
      EXPECT_EQ(FgRow(Screen(), 15).substr(38, c.echo.size()), Chars('F', c.echo.size())) << "white";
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
  console.F(2).Line(exact).Then([&] { EXPECT_EQ(Cells(13, 30, 57), Chars(' ', 28)); });
  console.Line("1").Line("r").Then([&] { EXPECT_EQ(Cells(13, 30, 57), Chars(' ', 28)) << "echo wrapped too"; });
  console.Enter().Line(author).Then([&] { EXPECT_EQ(Cells(13, 39, 58), Chars(' ', 20)); });
  console.Line("1").Tab().Enter();
  RunToIdle();
  EXPECT_EQ(ReadFileBytes("DISKY/r"), CrLfLines({exact, "1", "0", "", author, " 1.00000000000000E+0000", "0"}));

  ScriptedConsole second;
  second.F(2).Line(longer).Then([&] {
    EXPECT_EQ(Cells(13, 30, 57), "xy" + Chars(' ', 26));
    EXPECT_EQ(FgRow(Screen(), 13).substr(29, 2), "EE");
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
  console.Type("x").Then([&] { EXPECT_EQ(FgRow(Screen(), 12).substr(33, 1), "F") << "first attempt white"; });
  console.Enter().Type("4").Then([&] { EXPECT_EQ(FgRow(Screen(), 12).substr(33, 1), "7") << "retry light grey"; });
  console.Enter().Line("9 9");
  const FieldCheck odd = [](const FieldValue& v) { return v.whole % 2 == 1; };
  FieldValue value = FieldInput(34, 46, 12, 15, FieldKind::Whole, "Cele cislo!", odd);
  EXPECT_EQ(value.whole, 9);
  EXPECT_EQ(console.Refusals(), 2) << "x by the reading, 4 by the check";
  EXPECT_EQ(CellsText(console.pauses[1].screen, 12, 34, 46), "Cele cislo!  ");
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
