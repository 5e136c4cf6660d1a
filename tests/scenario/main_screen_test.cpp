// The main screen, its clock, the main menu keys and the quit dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/dialogs.h"
#include "shell/program_state.h"
#include "support/scenario.h"

namespace {

// Plays scripted keys against the program and compares the resulting 80 by 25 cells, glyphs and
// colours, with pictures written out in the tests. RunToIdle serves scripts that leave the program
// waiting for a key, RunToEnd those that end it and yield an exit code. Steps queued with Then run
// in the middle of the script, while a dialog is still open. The last two tests start no program:
// they call ErrorBox directly on a screen and console they connect themselves.
class MainScreenTest : public ScenarioTest {};

// What a user sees: the glyphs, and the colours of every cell that is not a
// blank (a blank's foreground does not show).
std::string VisibleScreen(const CellScreen& screen) {
  std::vector<std::string> fg = Picture(screen, Layer::Fg, Area::Whole());
  // Cells count from 1 and string positions from 0, so cell (1, 1) is fg[0][0]. A blank's colour
  // digit becomes '.', which is no colour, so two screens differing only there compare equal.
  for (int row = 1; row <= ScreenRows; ++row)
    for (int column = 1; column <= ScreenColumns; ++column)
      if (screen.At(column, row).ch == ' ') fg[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)] = '.';
  // Background colours go in unmasked, because a blank does show its background.
  std::string text = PictureText(screen, Layer::Text, Area::Whole()) + PictureText(screen, Layer::Bg, Area::Whole());
  for (const std::string& row : fg) text += row + "\n";
  return text;
}

TEST_F(MainScreenTest, StartUpDrawsTitleClockShadeAndHints) {
  // Single-digit day, month and hour show the padding: the date stays 5.3.2025 without zeros, the
  // time becomes 09:05:03.
  console.SetClock(2025, 3, 5, 9, 5, 3);
  RunToIdle();
  EXPECT_TEXT(Screen(), Area::Whole(),
              " Tivorka platy                                     5.3.2025   Streda   09:05:03 ",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "F2 Novy Zaznam   F3 Prohledni Zaznam   F4 Pridej do Zaznamu   F10 Konec         ");
  EXPECT_FG(Screen(), Area::Row(1),
            "71111111111111777777777777777777777777777777777777700000000007000000077000000007");
  EXPECT_BG(Screen(), Area::Row(1),
            "77777777777777777777777777777777777777777777777777777777777777777777777777777777");
  // Rows 2 to 24 are 23 rows, hence the repeat count.
  EXPECT_FG(Screen(), Area::Rows(2, 24), Repeated(std::string(80, '8'), 23));
  EXPECT_BG(Screen(), Area::Rows(2, 24), Repeated(std::string(80, '0'), 23));
  EXPECT_FG(Screen(), Area::Row(25),
            "44000000000000000440000000000000000000044000000000000000000000444000000000000007");
  EXPECT_BG(Screen(), Area::Row(25),
            "77777777777777777777777777777777777777777777777777777777777777777777777777777770");
  // Attribute 0x07 is background 0 with foreground 7, which is why the two pictures of row 25 end
  // in '0' and '7' although the rest of the bar has background 7.
  EXPECT_EQ(Screen().At(80, 25).attr, 0x07) << "column 80 of row 25 keeps the start attribute";
  EXPECT_FALSE(Screen().CursorVisible());
}

// The cases pair short and long dates with short and long weekday names. Weekday and time must
// stay in the same columns, so 5.3.2025 is followed by three spaces and 24.12.2024 by one.
TEST_F(MainScreenTest, DateAndWeekday) {
  struct Case {
    int year, month, day;
    std::string title;
  } cases[] = {
      {2025, 3, 5, " Tivorka platy                                     5.3.2025   Streda   00:00:00 "},
      {2024, 12, 24, " Tivorka platy                                     24.12.2024 Utery    00:00:00 "},
      {1998, 3, 5, " Tivorka platy                                     5.3.1998   Ctvrtek  00:00:00 "},
      {2026, 12, 20, " Tivorka platy                                     20.12.2026 Nedele   00:00:00 "},
  };
  for (const Case& c : cases) {
    console.SetClock(c.year, c.month, c.day, 0, 0, 0);
    RunToIdle();
    EXPECT_TEXT(Screen(), Area::Row(1), c.title);
  }
}

TEST_F(MainScreenTest, TheClockRunsAndLeavesNoTailAtMidnight) {
  // Two seconds before midnight plus 2500 ms is half a second into the new year. The date shrinks
  // from ten characters to eight, so the two cells it gives up must be blanked.
  console.SetClock(2024, 12, 31, 23, 59, 58);
  console.Wait(2500);
  RunToIdle();
  EXPECT_TEXT(Screen(), Area::Row(1),
              " Tivorka platy                                     1.1.2025   Streda   00:00:00 ");
  EXPECT_GE(console.Waits(), 3) << "the main loop idles between the clock's seconds";
}

TEST_F(MainScreenTest, KeysThatAreNotMenuKeysChangeNothing) {
  RunToIdle();
  const std::string before = ScreenDump(Screen());
  // F2, F3, F4 and F10 are left out, as the hint bar gives them a meaning. Extended(0x50) has to
  // come last, since its code is the one expected in State.lastKey.
  console.Type("a").Enter().Esc().Tab().F(1).F(5).F(6).F(7).F(8).F(9).F(11).Extended(0x48).Extended(0x50);
  RunToIdle();
  EXPECT_EQ(ScreenDump(Screen()), before);
  EXPECT_EQ(State.lastKey, 0x50) << "State.lastKey holds the scan code of the last extended key";
  // A plain key stores its character in the same variable, so the value alone does not tell which
  // kind of key was pressed: 0x50 is also the letter 'P'.
  console.Type("q");
  RunToIdle();
  EXPECT_EQ(State.lastKey, 'q');
}

TEST_F(MainScreenTest, QuitDialogAnsweredAnoEndsOnABlankScreen) {
  // These checks run after F10 has drawn the dialog and before the ENTER queued below confirms it.
  console.F(10).Then([&] {
    EXPECT_TEXT(Screen(), Area::Rows(9, 15).Columns(29, 51),
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒╔═══════════════════╗▒",
                "▒║   Vazne konec ?   ║▒",
                "▒║                   ║▒",
                "▒║    Ano      Ne    ║▒",
                "▒║                   ║▒",
                "▒╚═══════════════════╝▒");
    EXPECT_FG(Screen(), Area::Rows(10, 14).Columns(30, 50),
              "FFFFFFFFFFFFFFFFFFFFF",
              "F0000000000000000000F",
              "F0000000000000000000F",
              "F000FFFFF00000000000F",
              "F0000000000000000000F");  // "Ano" is selected: white
    // Both buttons have background 2 whichever is selected, five columns for "Ano" and four for
    // "Ne"; the selection shows in the foreground alone.
    EXPECT_BG(Screen(), Area::Rows(10, 14).Columns(30, 50),
              "777777777777777777777",
              "777777777777777777777",
              "777777777777777777777",
              "777722222777722227777",
              "777777777777777777777");
    EXPECT_TEXT(Screen(), Area::Row(25),
                "TAB Vyber moznosti   ENTER Potvrzeni moznosti                                   ");
  });
  console.Enter();
  ProgramExit end = RunToEnd();
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(end.output, "");
  // ASSERT stops at the first wrong cell, where EXPECT could report up to 2000 of them.
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(Screen().At(column, row).ch, ' ');
      ASSERT_EQ(Screen().At(column, row).attr, 0x07);
    }
  // The main screen hides the cursor, so the exit has to show it again.
  EXPECT_TRUE(Screen().CursorVisible());
}

TEST_F(MainScreenTest, QuitDialogTabsChooseNeOrAnoAgain) {
  RunToIdle();
  // Taken before the dialog opens. VisibleScreen is used because only what a user could notice has
  // to be restored, not the colours under blanks.
  const std::string mainScreen = VisibleScreen(Screen());
  // One TAB: "Ne", and the main screen comes back whole.
  console.F(10).Tab().Then([&] {
    EXPECT_FG(Screen(), Area::Row(13).Columns(30, 50), "F000000000000FFFF000F");
  });
  console.Enter();
  RunToIdle();
  EXPECT_EQ(VisibleScreen(Screen()), mainScreen);
  // Letters, ESC and function keys change nothing; two TABs are "Ano" again.
  console.F(10).Type("x").Esc().F(2).Tab().Tab().Enter();
  // Exit code 0 proves the answer was "Ano": with "Ne" the program would have gone back to the
  // main screen and not ended.
  EXPECT_EQ(RunToEnd().code, 0);
}

TEST_F(MainScreenTest, TheQuitDialogKeepsTheClockRunning) {
  // The expected 09:05:06 is the fixture's starting time, 09:05:03, plus the 3000 ms spent in the
  // dialog.
  console.F(10).Wait(3000).Then([&] {
    EXPECT_TEXT(Screen(), Area::Row(1),
                " Tivorka platy                                     5.3.2025   Streda   09:05:06 ");
  });
  console.Enter();
  EXPECT_EQ(RunToEnd().code, 0);
}

TEST_F(MainScreenTest, BreakKeyEndsWith255) {
  // The 'x' is an ordinary key the main screen ignores; the exit code 255 comes from the break key
  // after it.
  console.Type("x").Break();
  ProgramExit end = RunToEnd();
  EXPECT_EQ(end.code, 255);
}

TEST_F(MainScreenTest, ErrorBoxClosedByAnExtendedKeyLeavesItsScanCodeForTheMainLoop) {
  TheScreen = CellScreen();
  ConnectConsole(console);
  // The wait matters: a key already there when the box opens is dropped, so F2 must arrive later
  // to be the key that closes it.
  console.Wait(10).F(2);  // pressed while the box waits
  ErrorBox("CHYBA! Soubor nelze otevrit !");
  EXPECT_TEXT(Screen(), Area::Rows(10, 12).Columns(25, 55),
              "╔═════════════════════════════╗",
              "║CHYBA! Soubor nelze otevrit !║",
              "╚═════════════════════════════╝");
  EXPECT_FG(Screen(), Area::Row(11).Columns(25, 55), "F44444444444444444444444444444F");
  EXPECT_TEXT(Screen(), Area::Row(25),
              "Stiskni ENTER pro navrat do hl.menu                                             ");
  // An extended key is read in two steps, a zero and then its scan code. The box takes the first
  // and returns, which leaves 0x3C, the code of F2, to be read next.
  ASSERT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKey(), 0x3C) << "read as a plain character, which the main loop drops";
}

TEST_F(MainScreenTest, ErrorBoxDropsAWaitingPlainKeyAndWaitsForTheNext) {
  TheScreen = CellScreen();
  ConnectConsole(console);
  // The 'a' is the whole script. Had the box accepted it, ErrorBox would have returned; the
  // exception shows that it asked for another key.
  console.Type("a");
  EXPECT_THROW(ErrorBox("x"), ScriptExhausted) << "after dropping 'a' it waits for a key";
}

}  // namespace
