#include "console/screen.h"

#include <algorithm>

CellScreen::CellScreen() { changed_.fill(true); }

void CellScreen::SetTextColor(int c) {
  uint8_t fg;
  bool blink;
  if (c > 15) {
    fg = static_cast<uint8_t>(c % 16);
    blink = true;
  } else {
    fg = static_cast<uint8_t>(c & 0x0F);
    blink = false;
  }
  attr_ = static_cast<uint8_t>((attr_ & 0x70) | fg | (blink ? 0x80 : 0));
}

void CellScreen::SetBackColor(int c) {
  attr_ = static_cast<uint8_t>((attr_ & 0x8F) | ((static_cast<unsigned>(c) % 8) << 4));
}

void CellScreen::SetWindow(int left, int top, int right, int bottom) {
  if (!(1 <= left && left <= right && right <= ScreenColumns)) return;
  if (!(1 <= top && top <= bottom && bottom <= ScreenRows)) return;
  window_ = Window{left, top, right, bottom};
  cursorX_ = 1;
  cursorY_ = 1;
}

void CellScreen::ClearWindow() {
  for (int row = window_.top; row <= window_.bottom; ++row)
    for (int column = window_.left; column <= window_.right; ++column) Write(column, row, ' ');
  cursorX_ = 1;
  cursorY_ = 1;
}

void CellScreen::MoveCursor(int column, int row) {
  if (column < 1 || column > window_.Width() || row < 1 || row > window_.Height()) return;
  cursorX_ = column;
  cursorY_ = row;
}

void CellScreen::PutChar(uint8_t c) {
  switch (c) {
    case 7:
      ++bells_;
      return;
    case 8:
      if (cursorX_ > 1) --cursorX_;
      return;
    case 13:
      cursorX_ = 1;
      return;
    case 10:
      LineFeed();
      return;
    default:
      break;
  }
  Write(CursorScreenColumn(), CursorScreenRow(), c);
  if (cursorX_ >= window_.Width()) {
    cursorX_ = 1;
    LineFeed();
  } else {
    ++cursorX_;
  }
}

void CellScreen::PutText(std::string_view s) {
  for (char c : s) PutChar(static_cast<uint8_t>(c));
}

void CellScreen::NewLine() {
  PutChar(13);
  PutChar(10);
}

void CellScreen::Set(int column, int row, Cell cell) {
  size_t i = static_cast<size_t>((row - 1) * ScreenColumns + (column - 1));
  if (cells_[i] == cell) return;
  cells_[i] = cell;
  changed_[i] = true;
  anyChanged_ = true;
}

void CellScreen::ClearChanges() {
  changed_.fill(false);
  anyChanged_ = false;
}

void CellScreen::MarkAllChanged() {
  changed_.fill(true);
  anyChanged_ = true;
}

void CellScreen::LineFeed() {
  if (cursorY_ >= window_.Height())
    ScrollWindowUp();
  else
    ++cursorY_;
}

// Moves the window's rows up by one; the new bottom row is blank in the
// current attribute. Nothing outside the window moves. A whole row of the
// window moves at once, and only a row whose cells change is marked.
void CellScreen::ScrollWindowUp() {
  const size_t width = static_cast<size_t>(window_.Width());
  for (int row = window_.top; row < window_.bottom; ++row) {
    const size_t to = static_cast<size_t>((row - 1) * ScreenColumns + (window_.left - 1));
    const size_t from = to + ScreenColumns;
    if (std::equal(cells_.begin() + to, cells_.begin() + to + width, cells_.begin() + from)) continue;
    std::copy(cells_.begin() + from, cells_.begin() + from + width, cells_.begin() + to);
    std::fill(changed_.begin() + to, changed_.begin() + to + width, true);
    anyChanged_ = true;
  }
  for (int column = window_.left; column <= window_.right; ++column)
    Write(column, window_.bottom, ' ');
}

void CellScreen::Write(int column, int row, uint8_t ch) { Set(column, row, Cell{ch, attr_}); }
