/*
 * Drives CellScreen through its public calls and compares the cursor, the cells, their attributes
 * and the change marks with expected values. Small cases first pin down single rules: colours,
 * window bounds, wrapping, scrolling and control codes. A long seeded run then feeds the same
 * input to CellScreen and to PlainCells, a model that copies rows on a scroll, and compares every
 * screen cell after each step. The last test checks the picture helpers themselves, since a wrong
 * picture or a vague failure message would mislead the other tests. Window coordinates are in
 * screen cells, while the cursor counts from 1 within the window.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "support/screen_picture.h"
#include "support/scripted_console.h"

namespace {

// The attribute holds the text colour in bits 0-3, the background in bits 4-6 and blink in bit 7.
// Text 20 on background 2 gives 20 mod 16 = 4, plus 0x20, plus 0x80 for blink: 0xA4.
TEST(CellScreen, ColoursKeepTheOtherHalfOfTheAttribute) {
  struct Case {
    int text, back;
    uint8_t attr;
  } cases[] = {
      {0, 0, 0x00}, {15, 7, 0x7F}, {14, 0, 0x0E}, {1, 15, 0x71},  // background 15 is 7
      {4, 8, 0x04},                                                 // background 8 is 0
      {20, 2, 0xA4},                                                // above 15: mod 16 with blink
      {31, 1, 0x9F},
  };
  for (const Case& c : cases) {
    CellScreen s;
    s.SetTextColor(c.text);
    s.SetBackColor(c.back);
    EXPECT_EQ(s.Attribute(), c.attr) << c.text << "," << c.back;
  }
  CellScreen s;
  s.SetTextColor(20);
  s.SetTextColor(3);  // a colour up to 15 clears blink
  EXPECT_EQ(s.Attribute() & 0x80, 0);
}

TEST(CellScreen, InvalidWindowsAreIgnored) {
  struct Case {
    int l, t, r, b;
    bool valid;
  } cases[] = {
      {1, 1, 80, 25, true},  {30, 13, 57, 13, true}, {0, 1, 80, 25, false}, {1, 0, 80, 25, false},
      {5, 1, 4, 25, false},  {1, 5, 80, 4, false},   {1, 1, 81, 25, false}, {1, 1, 80, 26, false},
  };
  for (const Case& c : cases) {
    CellScreen s;
    // A window and a cursor away from the defaults let the two outcomes be told apart: an accepted
    // window sends the cursor to 1,1, an ignored one leaves it at 3,2.
    s.SetWindow(10, 10, 20, 12);
    s.MoveCursor(3, 2);
    s.SetWindow(c.l, c.t, c.r, c.b);
    if (c.valid) {
      EXPECT_EQ(s.ActiveWindow().left, c.l);
      EXPECT_EQ(s.CursorColumn(), 1);
      EXPECT_EQ(s.CursorRow(), 1);
    } else {
      EXPECT_EQ(s.ActiveWindow().left, 10);
      EXPECT_EQ(s.CursorColumn(), 3) << "an ignored window leaves the cursor";
    }
  }
}

TEST(CellScreen, MoveCursorOutsideTheWindowIsIgnored) {
  CellScreen s;
  s.SetWindow(10, 5, 19, 6);  // 10 columns, 2 rows
  // The last cell of the window, still allowed: column 10 + 10 - 1 = 19 and row 5 + 2 - 1 = 6 on
  // the screen.
  s.MoveCursor(10, 2);
  EXPECT_EQ(s.CursorScreenColumn(), 19);
  EXPECT_EQ(s.CursorScreenRow(), 6);
  // Each pair lies one step beyond a different edge, and the cursor must still be at 10,2 after
  // each.
  for (auto [c, r] : {std::pair{0, 1}, {11, 1}, {1, 0}, {1, 3}}) {
    s.MoveCursor(c, r);
    EXPECT_EQ(s.CursorColumn(), 10);
    EXPECT_EQ(s.CursorRow(), 2);
  }
}

TEST(CellScreen, WritingIntoTheLastColumnWrapsAndTheLastRowScrollsTheWindowAlone) {
  CellScreen s;
  s.SetTextColor(7);
  s.SetBackColor(0);
  s.MoveCursor(1, 1);
  s.PutText("outside");
  s.SetWindow(3, 2, 6, 3);  // 4 columns, 2 rows
  s.SetBackColor(1);
  // "abcd" fills screen row 2 and "efgh" row 3; the wrap after "h" finds no row below, so "efgh"
  // moves up to row 2 and "abcd" is lost.
  s.PutText("abcdefgh");  // fills both rows; the last glyph wraps and scrolls
  // Nothing outside the window moves; the new row takes the current attribute.
  EXPECT_TEXT(s, Area::Rows(1, 4).Columns(1, 8),
              "outside ",
              "  efgh  ",
              "        ",
              "        ");
  EXPECT_BG(s, Area::Rows(1, 4).Columns(1, 8),
            "00000000",
            "00111100",
            "00111100",
            "00000000");
  // At takes the column first. The blank that scrolled in carries background 1 and text 7, hence
  // 0x17.
  EXPECT_EQ(s.At(3, 3).attr, 0x17);
  EXPECT_EQ(s.CursorColumn(), 1);
  EXPECT_EQ(s.CursorRow(), 2);
}

TEST(CellScreen, ControlCodes) {
  CellScreen s;
  s.SetWindow(5, 5, 14, 7);
  s.PutText("ab");
  s.PutChar(7);
  EXPECT_EQ(s.Bells(), 1u);
  EXPECT_EQ(s.CursorColumn(), 3) << "the bell does not move";
  s.PutChar(8);
  EXPECT_EQ(s.CursorColumn(), 2);
  s.PutChar(8);
  s.PutChar(8);
  EXPECT_EQ(s.CursorColumn(), 1) << "backspace stops at the left edge";
  // Written from column 1, this replaces "ab"; the carriage return that follows moves the cursor
  // and leaves the text standing.
  s.PutText("xyz");
  s.PutChar(13);
  EXPECT_EQ(s.CursorColumn(), 1);
  s.PutChar(10);
  EXPECT_EQ(s.CursorRow(), 2);
  EXPECT_EQ(s.CursorColumn(), 1);
  EXPECT_EQ(CellsText(s, 5, 5, 8), "xyz ");
  // Goes from row 2 to row 3, the last of the window, without scrolling; only the next line feed
  // pushes "xyz" out at the top.
  s.PutChar(10);
  s.PutChar(10);  // from the last row: the window scrolls
  EXPECT_EQ(s.CursorRow(), 3);
  EXPECT_EQ(CellsText(s, 5, 5, 8), "    ");
  s.NewLine();
  EXPECT_EQ(s.CursorColumn(), 1);
}

TEST(CellScreen, OneRowWindowIsBlankAfterItsLastColumnIsWritten) {
  CellScreen s;
  s.SetWindow(30, 13, 57, 13);
  s.SetBackColor(0);
  s.ClearWindow();
  // The window is 57 - 30 + 1 = 28 columns wide, so 27 glyphs stop one short of the wrap. The next
  // glyph lands in column 28 and scrolls away the only row, itself included.
  s.PutText(std::string(27, 'x'));
  EXPECT_TEXT(s, Area::Row(13).Columns(29, 58), " xxxxxxxxxxxxxxxxxxxxxxxxxxx  ");
  s.PutChar('y');
  EXPECT_TEXT(s, Area::Row(13).Columns(29, 58), "                              ");
  EXPECT_EQ(s.CursorColumn(), 1);
}

TEST(CellScreen, TheLastCellOfTheWholeScreenScrollsIt) {
  CellScreen s;
  s.MoveCursor(1, 1);
  s.PutText("top");
  // With no window set the whole 80 by 25 screen scrolls: "z" ends up in row 24 and "top" leaves
  // row 1.
  s.MoveCursor(80, 25);
  s.PutChar('z');
  EXPECT_TEXT(s, Area::Rows(24, 25).Columns(76, 80),
              "    z",
              "     ");
  EXPECT_TEXT(s, Area::Row(1).Columns(1, 4), "    ");
}

TEST(CellScreen, ChangeMarksFollowRealChangesOnly) {
  CellScreen s;
  s.ClearChanges();
  s.MoveCursor(1, 1);
  // The cursor still advances, so the "a" below lands in column 2 and column 1 must stay unmarked.
  s.PutChar(' ');  // the same blank in the same attribute
  EXPECT_FALSE(s.AnyChanged());
  s.PutChar('a');
  EXPECT_TRUE(s.Changed(2, 1));
  EXPECT_FALSE(s.Changed(1, 1));
}

// The cells as the window rules define them, with every scroll moving the
// rows themselves: what the screen must show whichever way it keeps them.
struct PlainCells {
  // One row and one column larger than the screen, so that screen coordinates counted from 1 index
  // it directly; index 0 goes unused. The row comes first here, unlike in At and Set.
  std::array<std::array<Cell, ScreenColumns + 1>, ScreenRows + 1> at{};
  Window window{};
  int x = 1, y = 1;
  uint8_t attr = 0x07;

  // A glyph in the last column falls through to the line feed's path, so wrapping and line feed
  // share one scroll. Bell and backspace must be handled by the caller, as they would be stored as
  // glyphs here.
  void Put(uint8_t c) {
    if (c == 13) {
      x = 1;
      return;
    }
    if (c != 10) {
      at[window.top + y - 1][window.left + x - 1] = Cell{c, attr};
      if (x < window.Width()) {
        ++x;
        return;
      }
      x = 1;
    }
    if (y < window.Height()) {
      ++y;
      return;
    }
    // Rows are copied from the top down, so each is read before it is overwritten. In a window of
    // one row nothing is copied and the row is just blanked.
    for (int row = window.top; row < window.bottom; ++row)
      for (int column = window.left; column <= window.right; ++column) at[row][column] = at[row + 1][column];
    for (int column = window.left; column <= window.right; ++column) at[window.bottom][column] = Cell{' ', attr};
  }
};

TEST(CellScreen, ScrollingWindowsShowWhatMovingTheRowsWouldShow) {
  // Seeded runs of writes, line ends, window changes and single cells set
  // from outside, in windows of every shape; after each step every cell is
  // compared, and every cell that differs from the last frame is marked.
  std::mt19937 random(2718);
  for (int run = 0; run < 300; ++run) {
    CellScreen s;
    PlainCells plain;
    // The model starts from the screen's own cells, so the test does not depend on what a new
    // screen contains.
    for (int row = 1; row <= ScreenRows; ++row)
      for (int column = 1; column <= ScreenColumns; ++column) plain.at[row][column] = s.At(column, row);
    auto shown = plain.at;
    for (int step = 0; step < 400; ++step) {
      const auto what = static_cast<unsigned>(random() % 100);
      if (what < 3) {
        const int left = 1 + static_cast<int>(random() % 80), top = 1 + static_cast<int>(random() % 25);
        // The remainder runs from 0 to 80 - left, which keeps right between left and 80; the
        // divisor is at least 1. The model relies on this, as it does not check windows.
        const int right = left + static_cast<int>(random() % static_cast<unsigned>(81 - left));
        const int bottom = top + static_cast<int>(random() % static_cast<unsigned>(26 - top));
        s.SetWindow(left, top, right, bottom);
        plain.window = Window{left, top, right, bottom};
        plain.x = plain.y = 1;
      } else if (what < 6) {
        const int column = 1 + static_cast<int>(random() % 80), row = 1 + static_cast<int>(random() % 25);
        const Cell cell{static_cast<uint8_t>('A' + random() % 26), static_cast<uint8_t>(random())};
        s.Set(column, row, cell);
        plain.at[row][column] = cell;
      } else if (what < 8) {
        s.SetTextColor(static_cast<int>(random() % 16));
        // Taken from the screen, so this run does not test how colours are encoded; the first test
        // does that.
        plain.attr = s.Attribute();
      } else if (what < 10) {
        for (int row = 1; row <= ScreenRows; ++row)
          for (int column = 1; column <= ScreenColumns; ++column) {
            // Checked one way only: a cell that changed and changed back may be marked although it
            // looks the same.
            const bool differs = s.At(column, row) != shown[row][column];
            ASSERT_TRUE(!differs || s.Changed(column, row)) << run << "," << step << " at " << column << "," << row;
          }
        // The marks and the remembered frame must be reset together, or later differences would be
        // measured from another moment than the marks.
        s.ClearChanges();
        shown = plain.at;
      } else if (what < 20) {
        // A text of glyphs and line ends at once, up to three rows long.
        std::string text(random() % 240, ' ');
        for (char& c : text) c = random() % 20 == 0 ? "\r\n\a\b"[random() % 4] : static_cast<char>('A' + random() % 58);
        s.PutText(text);
        for (char c : text)
          if (c != '\a' && c != '\b') plain.Put(static_cast<uint8_t>(c));
          else if (c == '\b' && plain.x > 1) --plain.x;
      } else {
        // Of the remaining 80 values, 5 give a line feed, 5 a carriage return and 70 a letter.
        const uint8_t c = what < 25 ? 10 : what < 30 ? 13 : static_cast<uint8_t>('a' + random() % 26);
        s.PutChar(c);
        plain.Put(c);
      }
      ASSERT_EQ(s.CursorColumn(), plain.x);
      ASSERT_EQ(s.CursorRow(), plain.y);
      for (int row = 1; row <= ScreenRows; ++row)
        for (int column = 1; column <= ScreenColumns; ++column)
          ASSERT_EQ(s.At(column, row), plain.at[row][column]) << run << "," << step << " at " << column << "," << row;
    }
  }
}

// The pictures the tests compare screens with: glyphs, colours, and a failure
// that shows both pictures and marks the cells that differ.
TEST(ScreenPicture, ShowsGlyphsAndColoursAndMarksWhereTheyDiffer) {
  CellScreen s;
  s.SetWindow(3, 2, 6, 3);
  s.SetTextColor(14);
  s.SetBackColor(1);
  // The literal is split because "a" and "b" are hex digits and would otherwise join the \xCD
  // escape. The four glyphs fill the window's first row and wrap without scrolling.
  s.PutText("\xC9\xCD" "ab");
  // Shows as a blank in the text picture, but its cell takes the current colours, as the E and the
  // 1 in the second rows below show.
  s.PutChar(0);
  const Area area = Area::Rows(2, 3).Columns(2, 7);
  EXPECT_EQ(Picture(s, Layer::Text, area), (std::vector<std::string>{" ╔═ab ", "      "}));
  EXPECT_EQ(Picture(s, Layer::Fg, area), (std::vector<std::string>{"7EEEE7", "7E7777"}));
  EXPECT_EQ(Picture(s, Layer::Bg, area), (std::vector<std::string>{"011110", "010000"}));

  EXPECT_TRUE(Shows(s, Layer::Text, area, {" ╔═ab ", "      "}));
  const ::testing::AssertionResult wrong = Shows(s, Layer::Text, area, {" ╔═ac ", "      "});
  ASSERT_FALSE(wrong);
  const std::string message = wrong.message();
  EXPECT_NE(message.find("rows 2 to 3, columns 2 to 7"), std::string::npos) << message;
  // The caret stands under the sixth column of the area counted in characters, not bytes: the box
  // glyphs take several bytes each in UTF-8.
  EXPECT_NE(message.find("-   2 \" ╔═ac \"\n+   2 \" ╔═ab \"\n           ^\n"), std::string::npos) << message;
  EXPECT_NE(message.find("    3 \"      \"\n"), std::string::npos) << message;
  EXPECT_NE(message.find("to paste:\n    \" ╔═ab \",\n    \"      \",\n"), std::string::npos) << message;

  // A picture with too few rows must fail even though the row it has matches.
  const ::testing::AssertionResult short_ = Shows(s, Layer::Fg, area, {"7EEEE7"});
  ASSERT_FALSE(short_);
  EXPECT_NE(std::string(short_.message()).find("the picture has 1 rows, the area 2"), std::string::npos);
  EXPECT_FALSE(Shows(s, Layer::Bg, area, {"01111", "010000"})) << "a row one cell short";
  EXPECT_FALSE(Shows(s, Layer::Text, Area::Row(26), {""})) << "an area beyond the screen";
}

}  // namespace
