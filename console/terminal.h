// The terminal backend: shows the cell screen in a text terminal through
// ncursesw and turns the bytes the terminal sends into PC keys (through the
// key decoder). The colour mapping, the glyph fallback, the key decoder and
// the signal handling it uses each live in a file of their own.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "console/colors.h"
#include "console/device.h"
#include "console/key_decoder.h"
#include "console/screen.h"

// The console device on the program's controlling terminal (standard input
// and output). Only one may exist at a time. While it lives, SIGINT is the
// break key, SIGTERM and SIGHUP end the program through ProgramExit from the
// next wait, and a crash signal resets the terminal before the process dies.
// While the terminal is smaller than the screen, a notice shows instead and
// every key typed is dropped; Ctrl-C stays the break key.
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
  void TakeDecoded();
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
  int64_t lastByteAt_ = 0;
  CellScreen* shown_ = nullptr;
  KeyDecoder decoder_;
  std::deque<PcKey> keys_;
};
