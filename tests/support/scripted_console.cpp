/*
 * Plays a prepared list of keys, waits, breaks and actions to the program in place of a keyboard,
 * on a clock that moves only when the code here advances it. The builder methods append to
 * script_, and the console methods consume it from the front, so the front item alone decides what
 * the program sees next. Sleep and idle waits both pass time through Advance, which shortens the
 * waits at the front as the clock moves. A read that the script cannot serve throws
 * ScriptExhausted, which RunScenario turns into a result. The functions at the end turn screen
 * cells into strings for comparison.
 */
#include "support/scripted_console.h"

#include <algorithm>
#include <ctime>

#include "base/cp437.h"
#include "console/console.h"
#include "operations/function_keys.h"
#include "shell/shell.h"

ScriptedConsole::ScriptedConsole() { SetClock(2025, 3, 5, 9, 5, 3); }

void ScriptedConsole::SetClock(int year, int month, int day, int hour, int minute, int second, int hundredths) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm reads the fields as UTC and Now converts back with gmtime_r, so the host's time zone
  // never shifts the scripted time.
  startEpoch_ = static_cast<int64_t>(timegm(&tm));
  startMs_ = hundredths * 10;
  elapsedMs_ = 0;
}

ScriptedConsole& ScriptedConsole::Key(uint8_t ch) {
  script_.push_back(Item{Item::Key, PcKey{ch, 0}, 0, {}});
  return *this;
}

ScriptedConsole& ScriptedConsole::Extended(uint8_t scan) {
  script_.push_back(Item{Item::Key, PcKey{0, scan}, 0, {}});
  return *this;
}

ScriptedConsole& ScriptedConsole::Type(std::string_view text) {
  for (char c : text) Key(static_cast<uint8_t>(c));
  return *this;
}

ScriptedConsole& ScriptedConsole::Line(std::string_view text) { return Type(text).Enter(); }

ScriptedConsole& ScriptedConsole::F(int n) {
  static constexpr uint8_t scans[] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86};
  // n must be 1 to 12, as nothing checks it; the codes are not consecutive: F(10) sends 0x44,
  // F(11) 0x85.
  return Extended(scans[n - 1]);
}

ScriptedConsole& ScriptedConsole::Wait(int ms) {
  // A zero wait at the front would stall WaitKeyOrTick, since Advance(0) removes nothing.
  if (ms <= 0) return *this;
  script_.push_back(Item{Item::WaitMs, {}, ms, {}});
  return *this;
}

ScriptedConsole& ScriptedConsole::Break() {
  script_.push_back(Item{Item::BreakKey, {}, 0, {}});
  return *this;
}

ScriptedConsole& ScriptedConsole::Then(std::function<void()> action) {
  script_.push_back(Item{Item::Action, {}, 0, std::move(action)});
  return *this;
}

void ScriptedConsole::RunActions() {
  while (!script_.empty() && script_.front().kind == Item::Action) {
    // Taken off the script before it runs, so an action that looks for keys or adds items does not
    // meet itself again.
    auto action = std::move(script_.front().action);
    script_.pop_front();
    action();
  }
}

// Time passes: the waits at the front of the script are used up by it.
void ScriptedConsole::Advance(int64_t ms) {
  elapsedMs_ += ms;
  // With waits of 300 and 500 ms, Advance(400) removes the first and leaves 400 of the second. Any
  // other item ends the loop, and the remaining time passes on the clock alone.
  while (ms > 0 && !script_.empty() && script_.front().kind == Item::WaitMs) {
    int64_t used = std::min(ms, script_.front().ms);
    script_.front().ms -= used;
    ms -= used;
    if (script_.front().ms == 0) script_.pop_front();
  }
}

void ScriptedConsole::Present(CellScreen& screen) { screen.ClearChanges(); }

bool ScriptedConsole::KeyAvailable() {
  RunActions();
  return !script_.empty() && script_.front().kind == Item::Key;
}

PcKey ScriptedConsole::TakeKey() {
  RunActions();
  // A wait or a break at the front also counts as no key, even if keys follow it.
  if (script_.empty() || script_.front().kind != Item::Key) throw ScriptExhausted{};
  PcKey key = script_.front().key;
  script_.pop_front();
  return key;
}

void ScriptedConsole::WaitKeyOrTick() {
  ++waits_;
  RunActions();
  if (script_.empty()) throw ScriptExhausted{};
  const Item& next = script_.front();
  if (next.kind == Item::Key || next.kind == Item::BreakKey) return;
  // A wait: time runs to the next turn of the second, or to the wait's end.
  int64_t nowMs = startMs_ + elapsedMs_;
  // From 1 to 1000, never 0, so time always moves: at 3250 ms it is 750, at 3000 ms a full 1000.
  int64_t toTick = 1000 - nowMs % 1000;
  Advance(std::min(toTick, next.ms));
}

void ScriptedConsole::Sleep(int ms) {
  pauses.push_back({ms, TheScreen});
  Advance(ms);
}

int ScriptedConsole::Refusals() const {
  int n = 0;
  for (const Shot& shot : pauses) n += shot.ms == 999;
  return n;
}

ClockReading ScriptedConsole::Now() {
  // The sum carries into seconds: 500 ms at the start plus 700 elapsed gives one second more and
  // 20 hundredths.
  int64_t totalMs = startMs_ + elapsedMs_;
  std::time_t t = static_cast<std::time_t>(startEpoch_ + totalMs / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return ClockReadingOf(tm, static_cast<uint16_t>((totalMs % 1000) / 10));
}

// The break is seen only once the actions before it have run (they run when
// the program next looks for a key).
bool ScriptedConsole::TakeBreak() {
  if (!script_.empty() && script_.front().kind == Item::BreakKey) {
    script_.pop_front();
    return true;
  }
  return false;
}

void ScriptedConsole::DropKeys() {
  while (!script_.empty() && script_.front().kind == Item::Key) script_.pop_front();
}

ScenarioResult RunScenario(ScriptedConsole& console) {
  ScenarioResult result;
  try {
    result.exit = RunProgram(console, StandardFunctionKeys());
    // Reached only when the program returns; other exceptions pass on to the test.
    result.ended = true;
  } catch (ScriptExhausted&) {
    result.waitingForKey = true;
  }
  return result;
}

// --- reading the screen -------------------------------------------------------

std::string CellsText(const CellScreen& screen, int row, int from, int to) {
  std::string text;
  for (int column = from; column <= to; ++column) text += Cp437Utf8(screen.At(column, row).ch);
  return text;
}

std::string RowText(const CellScreen& screen, int row) { return CellsText(screen, row, 1, ScreenColumns); }

std::string FgRow(const CellScreen& screen, int row) {
  static const char hex[] = "0123456789ABCDEF";
  std::string text;
  for (int column = 1; column <= ScreenColumns; ++column) text += hex[screen.At(column, row).attr & 15];
  return text;
}

std::string BgRow(const CellScreen& screen, int row) {
  std::string text;
  // Bits 4 to 6 only, so the top bit is ignored: attribute 0x9F gives '1' here and 'F' in FgRow.
  for (int column = 1; column <= ScreenColumns; ++column)
    text += static_cast<char>('0' + ((screen.At(column, row).attr >> 4) & 7));
  return text;
}

std::string ScreenDump(const CellScreen& screen) {
  std::string dump;
  for (int row = 1; row <= ScreenRows; ++row) dump += RowText(screen, row) + "\n";
  for (int row = 1; row <= ScreenRows; ++row) dump += FgRow(screen, row) + "\n";
  for (int row = 1; row <= ScreenRows; ++row) dump += BgRow(screen, row) + "\n";
  return dump;
}
