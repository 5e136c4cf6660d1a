#include "console/console.h"

#include "base/pending_error.h"
#include "base/typed_line.h"
#include "console/ending.h"

CellScreen TheScreen;

ClockReading ClockReadingOf(const std::tm& tm, uint16_t hundredths) {
  ClockReading r;
  r.hour = static_cast<uint16_t>(tm.tm_hour);
  r.minute = static_cast<uint16_t>(tm.tm_min);
  r.second = static_cast<uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  r.hundredths = hundredths;
  r.year = static_cast<uint16_t>(tm.tm_year + 1900);
  r.month = static_cast<uint16_t>(tm.tm_mon + 1);
  r.day = static_cast<uint16_t>(tm.tm_mday);
  r.dayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  return r;
}

namespace {

// The console's own state, file-scope on purpose: the console is one per
// process, as the screen is, and the layers above reach it only through the
// functions here. ConnectConsole resets all three at every start.
ConsoleDevice* device = nullptr;
// The scan code of an extended key whose 0 GetKey has already given.
int pendingScan = -1;
// The line ReadLine gave last, from which Ctrl-D and Ctrl-F copy.
std::string previousLine;

constexpr size_t MaxLineLength = TypedLineLimit;

// The break key is acted on at the next GetKey or write.
void CheckBreak() {
  if (BreakKeyPressed()) EndWithBreak();
}

void Echo(uint8_t c) { PutChar(c); }

}  // namespace

bool BreakKeyPressed() { return device != nullptr && device->TakeBreak(); }

// The waiting keys are dropped, ^C and a line end are written, and the
// program ends with 255.
void EndWithBreak() {
  device->DropKeys();
  pendingScan = -1;
  TheScreen.PutText("^C\r\n");
  EndProgram(255, "^C\r\n");
}

void ConnectConsole(ConsoleDevice& d) {
  device = &d;
  pendingScan = -1;
  previousLine.clear();
  TheScreen.SetWindow(1, 1, ScreenColumns, ScreenRows);
  const Cell& under = TheScreen.At(TheScreen.CursorScreenColumn(), TheScreen.CursorScreenRow());
  TheScreen.SetAttribute(static_cast<uint8_t>(under.attr & 0x7F));
}

ConsoleDevice& Device() { return *device; }

void SetTextColor(int c) { TheScreen.SetTextColor(c); }
void SetBackColor(int c) { TheScreen.SetBackColor(c); }
void SetWindow(int left, int top, int right, int bottom) { TheScreen.SetWindow(left, top, right, bottom); }
void ClearWindow() { TheScreen.ClearWindow(); }
void MoveCursor(int column, int row) { TheScreen.MoveCursor(column, row); }
int CursorRow() { return TheScreen.CursorRow(); }
int CursorColumn() { return TheScreen.CursorColumn(); }

void PutText(std::string_view s) {
  CheckBreak();
  if (ErrorPending()) return;
  TheScreen.PutText(s);
}

void PutChar(uint8_t c) {
  CheckBreak();
  if (ErrorPending()) return;
  TheScreen.PutChar(c);
}

void NewLine() {
  CheckBreak();
  if (ErrorPending()) return;
  TheScreen.NewLine();
}

bool KeyWaiting() { return pendingScan >= 0 || device->KeyAvailable(); }

uint8_t GetKey() {
  CheckBreak();
  if (pendingScan >= 0) {
    auto scan = static_cast<uint8_t>(pendingScan);
    pendingScan = -1;
    return scan;
  }
  device->Present(TheScreen);
  while (!device->KeyAvailable()) {
    device->WaitKeyOrTick();
    CheckBreak();
  }
  PcKey key = device->TakeKey();
  if (key.ch == 0) pendingScan = key.scan;
  return key.ch;
}

void Pause(int ms) {
  device->Present(TheScreen);
  device->Sleep(ms);
}

void IdleUntilKeyOrTick() {
  device->Present(TheScreen);
  device->WaitKeyOrTick();
}

// Editing keys: characters 32-255 are added (at most 126); Backspace or Ctrl-S
// removes the last; ESC or Ctrl-A removes all; Ctrl-D copies one character and
// Ctrl-F all the rest of the previous line from the same position; ENTER ends
// the line and echoes CR LF. Ctrl-Z, other control keys and extended keys are
// ignored.
std::string ReadLine() {
  if (ErrorPending()) return {};
  std::string line;
  auto removeLast = [&line] {
    line.pop_back();
    Echo(8);
    Echo(' ');
    Echo(8);
  };
  auto add = [&line](char c) {
    line.push_back(c);
    Echo(static_cast<uint8_t>(c));
  };
  for (;;) {
    uint8_t k = GetKey();
    if (k == 0) {
      GetKey();  // the scan code of an extended key: ignored
      continue;
    }
    switch (k) {
      case 8:
      case 19:
        if (!line.empty()) removeLast();
        break;
      case 27:
      case 1:
        while (!line.empty()) removeLast();
        break;
      case 4:
        if (line.size() < previousLine.size() && line.size() < MaxLineLength) add(previousLine[line.size()]);
        break;
      case 6:
        while (line.size() < previousLine.size() && line.size() < MaxLineLength) add(previousLine[line.size()]);
        break;
      case 13:
        Echo(13);
        Echo(10);
        previousLine = line;
        return line;
      default:
        if (k >= 32 && line.size() < MaxLineLength) add(static_cast<char>(k));
        break;
    }
  }
}

void SetCursorShape(bool visible) { TheScreen.SetCursorVisible(visible); }
