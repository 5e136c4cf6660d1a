// The terminal backend: shows the cell screen in a text terminal through
// ncursesw and turns the terminal's keys into PC keys.
//
// The colour mapping is kept apart as plain functions, so that it can be
// checked without a terminal.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "console/device.h"
#include "console/screen.h"

// --- colours ------------------------------------------------------------------

// What the terminal offers: no colours; 8 colours (bright foregrounds through
// bold); 16 colours; 256 colours (a fixed palette near the PC's own).
enum class ColorDepth { Mono, Eight, Sixteen, Many };

// The depth used for a terminal with these capabilities.
ColorDepth ColorDepthOf(bool hasColors, int colors, int pairs);

// The terminal's colour number for PC foreground colour pc (0-15) and for PC
// background colour pc (0-7). Meaningless for Mono.
int TerminalForeground(ColorDepth depth, int pc);
int TerminalBackground(ColorDepth depth, int pc);

// The colour pair that shows foreground fg on background bg. Eight: pairs
// 0..63, pair 0 being white on black (the one pair that cannot be set); the
// bright foregrounds share the pair of their dark one. Sixteen and Many:
// pairs 1..128. Mono: 0.
int ColorPairOf(ColorDepth depth, int fg, int bg);
// The highest pair number ColorPairOf gives for the depth.
int HighestColorPair(ColorDepth depth);

// How a cell's attribute is shown.
struct CellLook {
  int pair = 0;
  bool bold = false;
  bool reverse = false;
  bool blink = false;
  bool operator==(const CellLook&) const = default;
};
// canBlink: whether the terminal has a blink mode.
CellLook LookOf(ColorDepth depth, uint8_t attr, bool canBlink);

// --- the device ---------------------------------------------------------------

// The console device on the program's controlling terminal (standard input
// and output). Only one may exist at a time. While it lives, SIGINT is the
// break key, SIGTERM and SIGHUP end the program through ProgramExit from the
// next wait, and a crash signal resets the terminal before the process dies.
class TerminalDevice : public ConsoleDevice {
 public:
  // Takes over the terminal. Throws std::runtime_error with a message for the
  // user when the terminal cannot be used; the terminal is then untouched.
  TerminalDevice();
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  void Present(CellScreen& screen) override;
  bool KeyAvailable() override;
  PcKey TakeKey() override;
  void WaitKeyOrTick() override;
  void Sleep(int ms) override;
  ClockReading Now() override;
  bool TakeBreak() override;
  void DropKeys() override;

  // Gives the terminal back: attributes and modes reset, cursor shown,
  // alternate screen left (a terminal without one is cleared first, unless it
  // hung up). Safe to call more than once; the destructor calls it.
  void Restore();
  // The depth the screen is shown in.
  ColorDepth Depth() const { return depth_; }

 private:
  void ReadInput();
  void TakeChar(uint32_t c);
  void TakeEscape();
  void TakeCode(int code);
  void CheckSignals();
  void Resized();
  void ShowSmallNotice();
  void DrawCell(const CellScreen& screen, int column, int row);

  ColorDepth depth_ = ColorDepth::Mono;
  bool canBlink_ = false;
  bool utf8_ = true;
  bool active_ = false;
  bool hungUp_ = false;
  bool hasAlternateScreen_ = true;
  bool tooSmall_ = false;
  bool repaint_ = true;
  int lines_ = 0, columns_ = 0;
  int cursorShown_ = -1;
  uint64_t bellsSounded_ = 0;
  bool breakPressed_ = false;
  int64_t lastBreakPoll_ = 0;
  CellScreen* shown_ = nullptr;
  std::deque<PcKey> keys_;
};
