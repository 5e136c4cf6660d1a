// The console services: every screen and keyboard access of the program.
//
// They act on the program's one cell screen (TheScreen) and read keys, time
// and pauses from the program's one console device (set by the start-up).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/device.h"
#include "console/screen.h"

extern CellScreen TheScreen;

// Connects the console to a device and puts it in its start state: the window
// is the whole screen and the current attribute is the one under the cursor,
// without blink. Clears the remembered previous line of ReadLine and any
// half-read extended key.
void ConnectConsole(ConsoleDevice& device);
ConsoleDevice& Device();

void SetTextColor(int c);
void SetBackColor(int c);
void SetWindow(int left, int top, int right, int bottom);
void ClearWindow();
void MoveCursor(int column, int row);
int CursorRow();
int CursorColumn();
// Write at the cursor in the current attribute; nothing while an error is
// pending. A pending break key ends the program at the next write.
void PutText(std::string_view s);
void PutChar(uint8_t c);
void NewLine();
// The check every write makes: whether the break key has been pressed since
// the last check. A screen that reads on without writing asks it itself and
// then, having shown what it owes the screen, ends with EndWithBreak: the
// waiting keys dropped, ^C and a line end written, exit code 255.
bool BreakKeyPressed();
[[noreturn]] void EndWithBreak();

bool KeyWaiting();
// Waits for a key: a plain key gives its character, an extended key gives 0
// and, at the next call, its scan code.
uint8_t GetKey();
void Pause(int ms);
// One line typed with echo in the current attribute (see console.cpp for the
// editing keys). Gives the line without its end; nothing while an error is pending.
std::string ReadLine();
// Shows the cursor (scan lines 8 to 9) or hides it.
void SetCursorShape(bool visible);

// Shows what changed and waits until a key is waiting or the clock's second
// has turned. The polling loops call it when no key is waiting, so that they
// idle instead of spinning.
void IdleUntilKeyOrTick();

// The plain key codes the program names. An extended key comes as Extended
// and then its scan code. NoKey stands for "no key read yet" where a loop that
// ends on ENTER looks at the last key before it reads one.
namespace Key {
inline constexpr uint8_t Extended = 0, NoKey = 1, Backspace = 8, Tab = 9, Enter = 13, Esc = 27, Space = 32;
}  // namespace Key

// The PC scan codes the program and its tests name.
namespace Scan {
inline constexpr uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40,
                         F7 = 0x41, F8 = 0x42, F9 = 0x43, F10 = 0x44, F11 = 0x85, F12 = 0x86;
inline constexpr uint8_t Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D,
                         End = 0x4F, Down = 0x50, PgDn = 0x51, Ins = 0x52, Del = 0x53;
}  // namespace Scan
