// Pictures of the screen for tests: a rectangle of cells as literal rows of
// text, of foreground digits or of background digits, compared with rows
// written out in the test as the user would see them.
//
//   EXPECT_TEXT(Screen(), Area::Rows(10, 13).Columns(30, 50),
//               "╔═══════════════════╗",
//               "║   Vazne konec ?   ║",
//               "║                   ║",
//               "║    Ano      Ne    ║");
//   EXPECT_FG(Screen(), Area::Row(13).Columns(34, 46), "FFFFF00000000");
//
// Each expected row is one cell per character (a code page 437 glyph in UTF-8;
// the quotes mark where trailing blanks end). Foreground rows are a hexadecimal
// digit per cell (0 black, 1 blue, 4 red, 7 light grey, E yellow, F white, ...),
// background rows a digit 0-7. On a mismatch the failure shows the rows of both
// pictures with their screen row numbers, marks the cells that differ, and
// prints the actual picture ready to paste into the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"

// A rectangle of the screen, absolute, counted from 1, both ends included.
struct Area {
  int top = 1, bottom = ScreenRows, left = 1, right = ScreenColumns;

  static Area Whole() { return Area{}; }
  static Area Rows(int top, int bottom) { return Area{top, bottom, 1, ScreenColumns}; }
  static Area Row(int row) { return Rows(row, row); }
  // The same rows, only these columns.
  Area Columns(int from, int to) const { return Area{top, bottom, from, to}; }
  Area Column(int column) const { return Columns(column, column); }

  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  std::string Describe() const;
};

// What a picture shows of each cell.
enum class Layer {
  Text,  // the glyph (0 as a blank, FFh as a no-break space)
  Fg,    // the foreground colour, 0-F
  Bg,    // the background colour, 0-7
};

// The rows of the area, one string per row, each cell one character.
std::vector<std::string> Picture(const CellScreen& screen, Layer layer, Area area);
// The same joined into one text, each row between quotes and on a line of its
// own: for messages and for comparing two screens.
std::string PictureText(const CellScreen& screen, Layer layer, Area area);

// A picture of `times` equal rows.
std::vector<std::string> Repeated(std::string_view row, int times);

// The assertion behind EXPECT_TEXT, EXPECT_FG and EXPECT_BG.
::testing::AssertionResult PictureMatches(const char* screenExpression, const char* layerExpression,
                                          const char* areaExpression, const char* expectedExpression,
                                          const CellScreen& screen, Layer layer, Area area,
                                          const std::vector<std::string>& expected);

// The same as a value, for helpers that check a screen for their callers:
// EXPECT_TRUE(Shows(screen, Layer::Text, Area::Row(25), {...})).
::testing::AssertionResult Shows(const CellScreen& screen, Layer layer, Area area,
                                 const std::vector<std::string>& expected);

#define TVK_EXPECT_PICTURE(screen, layer, area, ...) \
  EXPECT_PRED_FORMAT4(PictureMatches, screen, layer, area, (std::vector<std::string>{__VA_ARGS__}))
#define EXPECT_TEXT(screen, area, ...) TVK_EXPECT_PICTURE(screen, Layer::Text, area, __VA_ARGS__)
#define EXPECT_FG(screen, area, ...) TVK_EXPECT_PICTURE(screen, Layer::Fg, area, __VA_ARGS__)
#define EXPECT_BG(screen, area, ...) TVK_EXPECT_PICTURE(screen, Layer::Bg, area, __VA_ARGS__)
