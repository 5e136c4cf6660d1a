// The main screen, its clock, the main menu keys and the quit dialog.
#include <gtest/gtest.h>

#include "shell/dialogs.h"
#include "shell/program_state.h"
#include "support/scenario.h"

namespace {

class MainScreenTest : public ScenarioTest {};

// What a user sees: the glyphs, and the colours of every cell that is not a
// blank (a blank's foreground does not show).
std::string VisibleScreen(const CellScreen& screen) {
  std::string text;
  for (int row = 1; row <= 25; ++row) {
    text += RowText(screen, row) + "\n" + BgRow(screen, row) + "\n";
    std::string fg = FgRow(screen, row);
    for (int column = 1; column <= 80; ++column)
      if (screen.At(column, row).ch == ' ') fg[column - 1] = '.';
    text += fg + "\n";
  }
  return text;
}

TEST_F(MainScreenTest, StartUpDrawsTitleClockShadeAndHints) {
  console.SetClock(2025, 3, 5, 9, 5, 3);
  RunToIdle();
  const std::string title = " Tivorka platy" + std::string(37, ' ') + "5.3.2025" + std::string(3, ' ') + "Streda" +
                            std::string(3, ' ') + "09:05:03 ";
  ASSERT_EQ(title.size(), 80u);
  EXPECT_EQ(Row(1), title);
  EXPECT_EQ(FgRow(Screen(), 1).substr(1, 13), std::string(13, '1')) << "the title is blue";
  EXPECT_EQ(FgRow(Screen(), 1).substr(51, 8), std::string(8, '0')) << "the date is black";
  EXPECT_EQ(FgRow(Screen(), 1).substr(71, 8), std::string(8, '0')) << "the time is black";
  EXPECT_EQ(BgRow(Screen(), 1), std::string(80, '7'));

  std::string shade;
  for (int i = 0; i < 80; ++i) shade += "\u2592";
  for (int row = 2; row <= 24; ++row) {
    EXPECT_EQ(Row(row), shade) << row;
    EXPECT_EQ(FgRow(Screen(), row), std::string(80, '8')) << row;
    EXPECT_EQ(BgRow(Screen(), row), std::string(80, '0')) << row;
  }

  const std::string hint = "F2 Novy Zaznam   F3 Prohledni Zaznam   F4 Pridej do Zaznamu   F10 Konec";
  EXPECT_EQ(Row(25), hint + std::string(80 - hint.size(), ' '));
  EXPECT_EQ(FgRow(Screen(), 25).substr(0, hint.size()), HintColours(hint, {"F2", "F3", "F4", "F10"}));
  EXPECT_EQ(BgRow(Screen(), 25).substr(0, 79), std::string(79, '7'));
  EXPECT_EQ(Screen().At(80, 25).attr, 0x07) << "column 80 of row 25 keeps the start attribute";
  EXPECT_FALSE(Screen().CursorVisible());
}

TEST_F(MainScreenTest, DateAndWeekday) {
  struct Case {
    int year, month, day;
    const char* date;
    const char* weekday;
  } cases[] = {
      {2025, 3, 5, "5.3.2025  ", "Streda "},
      {2024, 12, 24, "24.12.2024", "Utery  "},
      {1998, 3, 5, "5.3.1998  ", "Ctvrtek"},
      {2026, 12, 20, "20.12.2026", "Nedele "},
  };
  for (const Case& c : cases) {
    console.SetClock(c.year, c.month, c.day, 0, 0, 0);
    RunToIdle();
    EXPECT_EQ(Cells(1, 52, 61), c.date);
    EXPECT_EQ(Cells(1, 63, 69), c.weekday);
    EXPECT_EQ(Cells(1, 72, 79), "00:00:00");
  }
}

TEST_F(MainScreenTest, TheClockRunsAndLeavesNoTailAtMidnight) {
  console.SetClock(2024, 12, 31, 23, 59, 58);
  console.Wait(2500);
  RunToIdle();
  EXPECT_EQ(Cells(1, 52, 79), "1.1.2025   Streda   00:00:00");
  EXPECT_GE(console.Waits(), 3) << "the main loop idles between the clock's seconds";
}

TEST_F(MainScreenTest, KeysThatAreNotMenuKeysChangeNothing) {
  RunToIdle();
  const std::string before = ScreenDump(Screen());
  console.Type("a").Enter().Esc().Tab().F(1).F(5).F(6).F(7).F(8).F(9).F(11).Extended(0x48).Extended(0x50);
  RunToIdle();
  EXPECT_EQ(ScreenDump(Screen()), before);
  EXPECT_EQ(State.lastKey, 0x50) << "State.lastKey holds the scan code of the last extended key";
  console.Type("q");
  RunToIdle();
  EXPECT_EQ(State.lastKey, 'q');
}

TEST_F(MainScreenTest, QuitDialogAnsweredAnoEndsOnABlankScreen) {
  console.F(10).Then([&] {
    EXPECT_EQ(Cells(10, 30, 50), BoxTop(21));
    EXPECT_EQ(Cells(11, 34, 46), "Vazne konec ?");
    EXPECT_EQ(Cells(13, 34, 38), " Ano ");
    EXPECT_EQ(Cells(13, 43, 46), " Ne ");
    EXPECT_EQ(FgRow(Screen(), 13).substr(33, 5), "FFFFF") << "Ano is selected";
    EXPECT_EQ(FgRow(Screen(), 13).substr(42, 4), "0000");
    EXPECT_EQ(BgRow(Screen(), 13).substr(33, 5), "22222");
    EXPECT_EQ(Cells(25, 1, 45), "TAB Vyber moznosti   ENTER Potvrzeni moznosti");
  });
  console.Enter();
  ProgramExit end = RunToEnd();
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(end.output, "");
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(Screen().At(column, row).ch, ' ');
      ASSERT_EQ(Screen().At(column, row).attr, 0x07);
    }
  EXPECT_TRUE(Screen().CursorVisible());
}

TEST_F(MainScreenTest, QuitDialogTabsChooseNeOrAnoAgain) {
  RunToIdle();
  const std::string mainScreen = VisibleScreen(Screen());
  // One TAB: "Ne", and the main screen comes back whole.
  console.F(10).Tab().Then([&] {
    EXPECT_EQ(FgRow(Screen(), 13).substr(33, 5), "00000");
    EXPECT_EQ(FgRow(Screen(), 13).substr(42, 4), "FFFF");
  });
  console.Enter();
  RunToIdle();
  EXPECT_EQ(VisibleScreen(Screen()), mainScreen);
  // Letters, ESC and function keys change nothing; two TABs are "Ano" again.
  console.F(10).Type("x").Esc().F(2).Tab().Tab().Enter();
  EXPECT_EQ(RunToEnd().code, 0);
}

TEST_F(MainScreenTest, TheQuitDialogKeepsTheClockRunning) {
  console.F(10).Wait(3000).Then([&] { EXPECT_EQ(Cells(1, 72, 79), "09:05:06"); }).Enter();
  EXPECT_EQ(RunToEnd().code, 0);
}

TEST_F(MainScreenTest, BreakKeyEndsWith255) {
  console.Type("x").Break();
  ProgramExit end = RunToEnd();
  EXPECT_EQ(end.code, 255);
}

TEST_F(MainScreenTest, ErrorBoxClosedByAnExtendedKeyLeavesItsScanCodeForTheMainLoop) {
  TheScreen = CellScreen();
  ConnectConsole(console);
  console.Wait(10).F(2);  // pressed while the box waits
  ErrorBox("CHYBA! Soubor nelze otevrit !");
  EXPECT_EQ(Cells(11, 26, 54), "CHYBA! Soubor nelze otevrit !");
  EXPECT_EQ(FgRow(Screen(), 11).substr(25, 29), std::string(29, '4'));
  EXPECT_EQ(Cells(25, 1, 35), "Stiskni ENTER pro navrat do hl.menu");
  ASSERT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKey(), 0x3C) << "read as a plain character, which the main loop drops";
}

TEST_F(MainScreenTest, ErrorBoxDropsAWaitingPlainKeyAndWaitsForTheNext) {
  TheScreen = CellScreen();
  ConnectConsole(console);
  console.Type("a");
  EXPECT_THROW(ErrorBox("x"), ScriptExhausted) << "after dropping 'a' it waits for a key";
}

}  // namespace
