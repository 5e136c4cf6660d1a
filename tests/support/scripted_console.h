// The scripted console: the whole program runs in-process on a script of keys
// and a virtual clock, and the test reads the screen cells and the files.
//
//   ScriptedConsole console;
//   console.SetClock(2025, 3, 5, 9, 5, 3);
//   console.F(10).Enter();
//   ScenarioResult r = RunScenario(console);
//   EXPECT_EQ(r.exit.code, 0);
//
// Pause and the idle waits advance the virtual clock instead of sleeping. When
// the program waits for a key the script does not have, the run stops at once
// (r.waitingForKey) and the screen stays as it was at that moment.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/device.h"
#include "console/ending.h"
#include "console/screen.h"

class ScriptedConsole : public ConsoleDevice {
 public:
  ScriptedConsole();

  // The virtual clock starts at this local date and time (default 5.3.2025 9:05:03).
  void SetClock(int year, int month, int day, int hour, int minute, int second, int hundredths = 0);
  // Milliseconds of virtual time since the clock was set.
  int64_t ElapsedMs() const { return elapsedMs_; }

  // --- the script, in order -------------------------------------------------
  ScriptedConsole& Key(uint8_t ch);             // one plain key
  ScriptedConsole& Extended(uint8_t scan);      // one extended key: 0, then scan
  ScriptedConsole& Type(std::string_view text); // each byte one plain key
  ScriptedConsole& Line(std::string_view text); // Type(text) then ENTER
  ScriptedConsole& Enter() { return Key(13); }
  ScriptedConsole& Tab() { return Key(9); }
  ScriptedConsole& Esc() { return Key(27); }
  ScriptedConsole& Space() { return Key(' '); }
  ScriptedConsole& F(int n);                    // F1 to F12
  ScriptedConsole& Wait(int ms);                // ms pass without a key
  ScriptedConsole& Break();                     // the break key
  // Runs an action when the program reaches this point of the script (when it
  // next looks for a key), e.g. to look at the screen or change a file.
  ScriptedConsole& Then(std::function<void()> action);

  bool ScriptDone() const { return script_.empty(); }

  // A copy of the screen at every Pause, with its length: what stood on the
  // screen while the program paused (a refusal message, an echo).
  struct Shot {
    int ms;
    CellScreen screen;
  };
  std::vector<Shot> pauses;
  // How many refusal pauses (999 ms) the program made.
  int Refusals() const;
  // How many times the program waited for a key or a tick (a sign it idles).
  int Waits() const { return waits_; }

  // --- ConsoleDevice ----------------------------------------------------------
  void Present(CellScreen&) override;
  bool KeyAvailable() override;
  PcKey TakeKey() override;
  void WaitKeyOrTick() override;
  void Sleep(int ms) override;
  ClockReading Now() override;
  bool TakeBreak() override;
  void DropKeys() override;

 private:
  struct Item {
    enum Kind { Key, WaitMs, BreakKey, Action } kind;
    PcKey key{};
    int64_t ms = 0;
    std::function<void()> action;
  };
  void RunActions();
  void Advance(int64_t ms);

  std::deque<Item> script_;
  int64_t startEpoch_ = 0;  // seconds of the virtual local time, as if UTC
  int64_t startMs_ = 0;
  int64_t elapsedMs_ = 0;
  int waits_ = 0;
};

// Thrown when the program waits for a key the script does not have.
struct ScriptExhausted {};

struct ScenarioResult {
  bool ended = false;          // the program ended (exit holds how)
  bool waitingForKey = false;  // the script ran out while the program waited
  ProgramExit exit;
};

// Runs the program from its start-up on the console until it ends or waits
// for a key the script does not have.
ScenarioResult RunScenario(ScriptedConsole& console);

// --- reading the screen -------------------------------------------------------
// (Tests compare the screen with pictures: support/screen_picture.h.)
// Row text of the cell screen, each byte as its code page 437 glyph in UTF-8
// (0 as a blank, FFh as a no-break space).
std::string RowText(const CellScreen& screen, int row);
// The text of columns from..to of a row.
std::string CellsText(const CellScreen& screen, int row, int from, int to);
// The foreground colours of a row as 80 hexadecimal digits.
std::string FgRow(const CellScreen& screen, int row);
// The background colours of a row as 80 digits 0-7.
std::string BgRow(const CellScreen& screen, int row);
// The whole screen: 25 text rows, then 25 foreground rows, then 25 background rows.
std::string ScreenDump(const CellScreen& screen);
