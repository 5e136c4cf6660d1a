/*
 * Turns a rectangle of screen cells into rows of text and compares them with the rows a test
 * expects. Picture does the reading, one cell at a time and for one layer; PictureText and
 * PictureMatches build on it, and Shows wraps the comparison for use as a value. A mismatch is
 * explained row by row, with columns counted in cells and not bytes, since one glyph can take
 * several bytes in UTF-8.
 */
#include "support/screen_picture.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "base/cp437.h"

namespace {

std::string CellPicture(const Cell& cell, Layer layer) {
  static const char hex[] = "0123456789ABCDEF";
  switch (layer) {
    case Layer::Text:
      return Cp437Utf8(cell.ch);
    case Layer::Fg:
      return std::string(1, hex[cell.attr & 15]);
    case Layer::Bg:
      // The low four bits of the attribute are the foreground and the next three the background;
      // the top bit is left out. Attribute 1Fh gives "F" and "1".
      return std::string(1, hex[(cell.attr >> 4) & 7]);
  }
  return "?";
}

// A row of a picture cut into its cells: one UTF-8 character each.
std::vector<std::string> CellsOf(std::string_view row) {
  std::vector<std::string> cells;
  for (char c : row) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and join the cell before them, so
    // "║x", four bytes long, gives two cells.
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && !cells.empty())
      cells.back() += c;
    else
      cells.emplace_back(1, c);
  }
  return cells;
}

const char* LayerName(Layer layer) {
  switch (layer) {
    case Layer::Text:
      return "text";
    case Layer::Fg:
      return "foreground";
    case Layer::Bg:
      return "background";
  }
  return "?";
}

std::string Quoted(std::string_view row) { return "\"" + std::string(row) + "\""; }

bool ValidArea(Area a) {
  return 1 <= a.left && a.left <= a.right && a.right <= ScreenColumns && 1 <= a.top && a.top <= a.bottom &&
         a.bottom <= ScreenRows;
}

}  // namespace

std::string Area::Describe() const {
  std::ostringstream text;
  if (top == bottom)
    text << "row " << top;
  else
    text << "rows " << top << " to " << bottom;
  if (left != 1 || right != ScreenColumns) {
    if (left == right)
      text << ", column " << left;
    else
      text << ", columns " << left << " to " << right;
  }
  return text.str();
}

std::vector<std::string> Picture(const CellScreen& screen, Layer layer, Area area) {
  std::vector<std::string> rows;
  // An area off the screen gives no rows, so At is not called with a position outside it.
  if (!ValidArea(area)) return rows;
  for (int row = area.top; row <= area.bottom; ++row) {
    std::string text;
    for (int column = area.left; column <= area.right; ++column) text += CellPicture(screen.At(column, row), layer);
    rows.push_back(std::move(text));
  }
  return rows;
}

std::vector<std::string> Repeated(std::string_view row, int times) {
  return std::vector<std::string>(static_cast<size_t>(std::max(times, 0)), std::string(row));
}

std::string PictureText(const CellScreen& screen, Layer layer, Area area) {
  std::string text;
  for (const std::string& row : Picture(screen, layer, area)) text += Quoted(row) + "\n";
  return text;
}

::testing::AssertionResult PictureMatches(const char* screenExpression, const char*, const char* areaExpression,
                                          const char*, const CellScreen& screen, Layer layer, Area area,
                                          const std::vector<std::string>& expected) {
  // Checked before comparing: the picture of such an area is empty and would match an empty
  // expectation.
  if (!ValidArea(area))
    return ::testing::AssertionFailure() << areaExpression << " (" << area.top << ", " << area.bottom << ", "
                                         << area.left << ", " << area.right << ") is not on the screen";
  const std::vector<std::string> actual = Picture(screen, layer, area);
  const int width = area.Width();
  // The row counts are compared first, which keeps the index valid for both lists in the loop.
  bool same = expected.size() == actual.size();
  for (size_t i = 0; same && i < actual.size(); ++i) same = expected[i] == actual[i];
  if (same) return ::testing::AssertionSuccess();

  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "The " << LayerName(layer) << " of " << area.Describe() << " of " << screenExpression
          << " is not the expected picture (- expected, + actual, ^ where they differ):\n";
  if (expected.size() != actual.size())
    failure << "  the picture has " << expected.size() << " rows, the area " << actual.size() << "\n";
  // Runs to the longer list, so missing and surplus rows are shown too.
  const size_t rows = std::max(expected.size(), actual.size());
  for (size_t i = 0; i < rows; ++i) {
    const int screenRow = area.top + static_cast<int>(i);
    char number[16];
    std::snprintf(number, sizeof number, "%3d ", screenRow);
    if (i < expected.size() && i < actual.size() && expected[i] == actual[i]) {
      failure << "  " << number << Quoted(actual[i]) << "\n";
      continue;
    }
    if (i < expected.size()) {
      failure << "- " << number << Quoted(expected[i]);
      const size_t cells = CellsOf(expected[i]).size();
      // A row of the wrong length is easily mistyped, so its cell count is given next to the width
      // of the area.
      if (cells != static_cast<size_t>(width)) failure << "  (" << cells << " cells, the area is " << width << " wide)";
      failure << "\n";
    }
    if (i < actual.size()) failure << "+ " << number << Quoted(actual[i]) << "\n";
    if (i < expected.size() && i < actual.size()) {
      const std::vector<std::string> want = CellsOf(expected[i]), got = CellsOf(actual[i]);
      std::string marks;
      for (size_t c = 0; c < std::max(want.size(), got.size()); ++c)
        marks += c < want.size() && c < got.size() && want[c] == got[c] ? ' ' : '^';
      marks.erase(marks.find_last_not_of(' ') + 1);
      // Seven blanks match the sign, the row number and the opening quote above, so each mark
      // stands under its cell.
      failure << "       " << marks << "\n";
    }
  }
  failure << "The actual picture, to paste:\n";
  // Quoted and followed by a comma, as the macros take their rows.
  for (const std::string& row : actual) failure << "    " << Quoted(row) << ",\n";
  return failure;
}

::testing::AssertionResult Shows(const CellScreen& screen, Layer layer, Area area,
                                 const std::vector<std::string>& expected) {
  // Called without the macro, so the names used in the message are given by hand; the two empty
  // ones are ignored.
  return PictureMatches("the screen", "", "the area", "", screen, layer, area, expected);
}
