#include "console/screen.h"

#include <algorithm>

namespace {

// The codes PutChar acts on instead of showing their glyph.
bool IsControl(uint8_t c) { return c == 7 || c == 8 || c == 10 || c == 13; }

}  // namespace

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
  if (left != ring_.left || top != ring_.top || right != ring_.right || bottom != ring_.bottom) UnwindRing();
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

// A run of glyphs goes into the cursor's row at once, up to the window's
// last column: the same cells, marks and cursor as one PutChar for each.
void CellScreen::PutText(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    if (IsControl(static_cast<uint8_t>(s[i]))) {
      PutChar(static_cast<uint8_t>(s[i++]));
      continue;
    }
    const size_t room = static_cast<size_t>(window_.Width() - cursorX_ + 1);
    size_t n = 0;
    while (n < room && i + n < s.size() && !IsControl(static_cast<uint8_t>(s[i + n]))) ++n;
    WriteRun(CursorScreenColumn(), CursorScreenRow(), s.substr(i, n));
    i += n;
    if (n == room) {
      cursorX_ = 1;
      LineFeed();
    } else {
      cursorX_ += static_cast<int>(n);
    }
  }
}

void CellScreen::NewLine() {
  PutChar(13);
  PutChar(10);
}

void CellScreen::Set(int column, int row, Cell cell) {
  const size_t i = Index(column, row);
  if (cells_[i] == cell) return;
  cells_[i] = cell;
  changed_[i] = true;
  anyChanged_ = true;
}

void CellScreen::ClearChanges() {
  changed_.fill(false);
  ringChanged_ = false;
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
// current attribute. Nothing outside the window moves. No row is copied: the
// window's ring turns by one row (a list that scrolls for every line it
// shows costs one blank row per line), and every cell of the window counts as
// changed until the next ClearChanges.
void CellScreen::ScrollWindowUp() {
  if (++ringTurn_ == ring_.Height()) ringTurn_ = 0;
  ringChanged_ = true;
  anyChanged_ = true;
  const size_t at = Index(window_.left, window_.bottom);
  const Cell blank{' ', attr_};
  for (size_t i = at, end = at + static_cast<size_t>(window_.Width()); i < end; ++i) {
    if (cells_[i] == blank) continue;
    cells_[i] = blank;
    changed_[i] = true;
  }
}

// Puts every row of the ring back in its own place, with its change marks,
// before another window is used: the ring then stands still.
void CellScreen::UnwindRing() {
  if (ringTurn_ != 0) {
    const size_t width = static_cast<size_t>(ring_.Width());
    std::array<Cell, ScreenColumns * ScreenRows> cells;
    std::array<bool, ScreenColumns * ScreenRows> changed;
    for (int row = ring_.top; row <= ring_.bottom; ++row) {
      const size_t from = Index(ring_.left, row), to = static_cast<size_t>((row - 1) * ScreenColumns + (ring_.left - 1));
      std::copy_n(cells_.begin() + from, width, cells.begin() + to);
      std::copy_n(changed_.begin() + from, width, changed.begin() + to);
    }
    for (int row = ring_.top; row <= ring_.bottom; ++row) {
      const size_t at = static_cast<size_t>((row - 1) * ScreenColumns + (ring_.left - 1));
      std::copy_n(cells.begin() + at, width, cells_.begin() + at);
      std::copy_n(changed.begin() + at, width, changed_.begin() + at);
    }
    ringTurn_ = 0;
  }
  if (ringChanged_) {
    for (int row = ring_.top; row <= ring_.bottom; ++row)
      std::fill_n(changed_.begin() + (row - 1) * ScreenColumns + (ring_.left - 1), ring_.Width(), true);
    ringChanged_ = false;
  }
  ring_ = window_;
}

void CellScreen::Write(int column, int row, uint8_t ch) { Set(column, row, Cell{ch, attr_}); }

// The glyphs from (column, row) on, within one row (a row of the ring, too,
// lies in one piece).
void CellScreen::WriteRun(int column, int row, std::string_view glyphs) {
  const size_t at = Index(column, row);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Cell cell{static_cast<uint8_t>(glyphs[i]), attr_};
    if (cells_[at + i] == cell) continue;
    cells_[at + i] = cell;
    changed_[at + i] = true;
    anyChanged_ = true;
  }
}
