/*
 * Draws the dialogs' boxes, buttons and error messages, and waits for the keys that answer them.
 * The two waiting loops redraw the clock on each pass, then idle until a key or tick, and leave
 * their result in State. The clock redraw moves the cursor and changes the colours, so what is
 * drawn after it sets its own.
 */
#include "shell/dialogs.h"

#include "console/console.h"
#include "shell/bars.h"
#include "shell/palette.h"
#include "shell/program_state.h"

namespace {
constexpr uint8_t DoubleTopLeft = 201, DoubleTopRight = 187, DoubleBottomLeft = 200,
                  DoubleBottomRight = 188, DoubleHorizontal = 205, DoubleVertical = 186;

void PutCharAt(int column, int row, uint8_t c) {
  MoveCursor(column, row);
  PutChar(c);
}
}  // namespace

void FrameBox(int left, int top, int right, int bottom) {
  SetBackColor(Palette::BoxBack);
  for (int column = left; column <= right; ++column)
    for (int row = top; row <= bottom; ++row) PutCharAt(column, row, ' ');
  SetTextColor(Palette::BoxBorder);
  for (int column = left + 1; column <= right - 1; ++column) {
    PutCharAt(column, top, DoubleHorizontal);
    PutCharAt(column, bottom, DoubleHorizontal);
  }
  for (int row = top + 1; row <= bottom - 1; ++row) {
    PutCharAt(right, row, DoubleVertical);
    PutCharAt(left, row, DoubleVertical);
  }
  // The bottom-left corner has to come last, because the cursor is promised to end right of it.
  PutCharAt(left, top, DoubleTopLeft);
  PutCharAt(right, bottom, DoubleBottomRight);
  PutCharAt(right, top, DoubleTopRight);
  PutCharAt(left, bottom, DoubleBottomLeft);
}

void Button(std::string_view label, bool selected, int column, int row) {
  MoveCursor(column, row);
  SetBackColor(Palette::ButtonBack);
  SetTextColor(selected ? Palette::ButtonSelected : Palette::ButtonPlain);
  PutText(" ");
  PutText(label);
  PutText(" ");
}

// Ends on the last key it knows, also on a pass that read no key.
void YesNoChooser(int row, uint8_t startKey) {
  uint8_t key = startKey;
  State.answer = true;
  for (;;) {
    ClockDisplay();
    Button("Ano", State.answer, 34, row);
    Button("Ne", !State.answer, 43, row);
    if (KeyWaiting()) {
      key = State.lastKey = GetKey();
      if (key == Key::Tab) State.answer = !State.answer;
    } else if (key != Key::Enter) {
      // Not reached for ENTER, so a starting ENTER returns below without waiting for a key or
      // tick.
      IdleUntilKeyOrTick();
    }
    if (key == Key::Enter) return;
  }
}

void ErrorBox(std::string_view message) {
  // A key already waiting is dropped; of an extended key only its 0, so its
  // scan code closes the box at once and the main loop then drops it.
  if (KeyWaiting()) GetKey();
  FrameBox(25, 10, 55, 12);
  SetTextColor(Palette::ErrorText);
  MoveCursor(26, 11);
  // The text starts at column 26 and the right border is at 55, so 29 characters fit before the
  // border is overwritten.
  PutText(message);
  ClockDisplay();
  HintBar(Hint::BackToMenu);
  // This key is not kept in State.lastKey, unlike the one WaitKeyWithClock reads.
  GetKey();
}

uint8_t WaitKeyWithClock() {
  for (;;) {
    ClockDisplay();
    if (KeyWaiting()) break;
    IdleUntilKeyOrTick();
  }
  State.lastKey = GetKey();
  return State.lastKey;
}
