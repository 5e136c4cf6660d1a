// The device behind the console: where keys come from, where the screen is
// shown, and what time it is. The real one is the terminal backend; the tests
// use a scripted one with a virtual clock.
#pragma once

#include <cstdint>
#include <ctime>

#include "console/screen.h"

// The time of day and the date as the program reads them.
struct ClockReading {
  uint16_t hour = 0, minute = 0, second = 0, hundredths = 0;
  uint16_t year = 0, month = 0, day = 0, dayOfWeek = 0;  // dayOfWeek: 0 is Sunday
};

// The reading of a broken-down time (localtime_r, gmtime_r); a leap second
// reads as 59.
ClockReading ClockReadingOf(const std::tm& tm, uint16_t hundredths);

// A key as the PC keyboard delivers it: a plain key has its character in ch
// (scan unused); an extended key has ch == 0 and its scan code in scan.
struct PcKey {
  uint8_t ch = 0;
  uint8_t scan = 0;
};

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;

  // Shows the screen's changed cells, its cursor and its bells to the user.
  // Called before every wait and pause; cheap when nothing changed.
  virtual void Present(CellScreen& screen) = 0;

  // Whether a key is waiting; never blocks.
  virtual bool KeyAvailable() = 0;
  // Takes the next key; only called while KeyAvailable() is true.
  virtual PcKey TakeKey() = 0;
  // Waits until a key is waiting, the break key is pressed or the clock's
  // second has changed, whichever comes first. Every wait of the program is
  // made of these, so that it idles instead of spinning.
  virtual void WaitKeyOrTick() = 0;
  // Waits ms milliseconds.
  virtual void Sleep(int ms) = 0;
  // Reads the clock and the calendar.
  virtual ClockReading Now() = 0;

  // Whether the break key (Ctrl-C, or SIGINT from outside) has been pressed
  // since the last call; reading it clears it.
  virtual bool TakeBreak() = 0;
  // Drops every key that is waiting.
  virtual void DropKeys() = 0;
};
