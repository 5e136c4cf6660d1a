// The cell screen: 80x25 cells of a code page 437 byte and an attribute, the
// current attribute, the active window and its cursor.
//
// This is the whole truth of what the user sees. It knows nothing of
// terminals: every console operation changes it, and a backend only shows it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;

// One character position: a code page 437 byte and an attribute
// (foreground in bits 0-3, background in bits 4-6, blink in bit 7).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// A screen rectangle, absolute, counted from 1.
struct Window {
  int left = 1, top = 1, right = ScreenColumns, bottom = ScreenRows;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

class CellScreen {
 public:
  CellScreen();

  // --- colours --------------------------------------------------------------
  // Foreground := c; a c above 15 gives c mod 16 with blink, any other clears blink.
  void SetTextColor(int c);
  // Background := c mod 8.
  void SetBackColor(int c);
  uint8_t Attribute() const { return attr_; }
  void SetAttribute(uint8_t a) { attr_ = a; }

  // --- window and cursor ----------------------------------------------------
  // Ignored unless 1 <= left <= right <= 80 and 1 <= top <= bottom <= 25.
  // The cursor goes to the window's top-left.
  void SetWindow(int left, int top, int right, int bottom);
  const Window& ActiveWindow() const { return window_; }
  // Fills the window with blanks in the current attribute; cursor to its top-left.
  void ClearWindow();
  // Cursor to (column, row) inside the window, from 1; ignored when outside it.
  void MoveCursor(int column, int row);
  int CursorColumn() const { return cursorX_; }  // inside the window, from 1
  int CursorRow() const { return cursorY_; }     // inside the window, from 1
  int CursorScreenColumn() const { return window_.left + cursorX_ - 1; }
  int CursorScreenRow() const { return window_.top + cursorY_ - 1; }
  void SetCursorVisible(bool visible) { cursorVisible_ = visible; }
  bool CursorVisible() const { return cursorVisible_; }

  // --- writing --------------------------------------------------------------
  // Writes at the cursor in the current attribute: 7 rings the bell, 8 moves
  // left unless at the window's left edge, 13 to the left column, 10 one row
  // down; every other code shows its glyph. A glyph written into the window's
  // last column moves the cursor to the start of the next row; going down from
  // the last row scrolls the window (alone) up, the new row blank in the
  // current attribute.
  void PutChar(uint8_t c);
  void PutText(std::string_view s);
  void NewLine();  // 13 then 10

  // --- reading the cells (for backends and tests) ---------------------------
  const Cell& At(int column, int row) const { return cells_[Index(column, row)]; }  // absolute, from 1
  void Set(int column, int row, Cell cell);  // absolute, from 1; marks it changed

  // Bells rung since start (a backend compares it with what it has sounded).
  uint64_t Bells() const { return bells_; }

  // Change tracking for backends: every cell written since the last
  // TakeChanges() is marked; TakeChanges() hands the marks over and clears them.
  bool Changed(int column, int row) const {
    return (ringChanged_ && InRing(column, row)) || changed_[Index(column, row)];
  }
  bool AnyChanged() const { return anyChanged_; }
  void ClearChanges();
  void MarkAllChanged();

 private:
  void LineFeed();
  void ScrollWindowUp();
  void Write(int column, int row, uint8_t ch);  // absolute
  void WriteRun(int column, int row, std::string_view glyphs);  // absolute, within one row
  void UnwindRing();

  // The window that scrolls keeps its rows in a ring: scrolling turns the ring
  // by one row instead of moving the rows, and a cell's place in cells_ is
  // found through it. Outside the ring's rectangle, and while it is not
  // turned, a cell is where its column and row say.
  bool InRing(int column, int row) const {
    return row >= ring_.top && row <= ring_.bottom && column >= ring_.left && column <= ring_.right;
  }
  size_t Index(int column, int row) const {
    if (ringTurn_ != 0 && InRing(column, row)) {
      row += ringTurn_;
      if (row > ring_.bottom) row -= ring_.Height();
    }
    return static_cast<size_t>((row - 1) * ScreenColumns + (column - 1));
  }

  std::array<Cell, ScreenColumns * ScreenRows> cells_{};
  std::array<bool, ScreenColumns * ScreenRows> changed_{};  // by place in cells_
  Window ring_{};
  int ringTurn_ = 0;          // rows the ring is turned by: 0 to its height - 1
  bool ringChanged_ = false;  // every cell of the ring counts as changed (it scrolled)
  bool anyChanged_ = true;
  uint8_t attr_ = 0x07;
  Window window_{};
  int cursorX_ = 1, cursorY_ = 1;
  bool cursorVisible_ = true;
  uint64_t bells_ = 0;
};
