// The spine of the program: start-up, the main loop, the main screen and the
// quit dialog. The bars of the screen are in shell/bars.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "console/device.h"
#include "console/ending.h"
#include "shell/bars.h"

// The medium shade that fills the work area.
inline constexpr uint8_t ShadeChar = 177;

// What a function key pressed on the main screen starts: the key's scan code
// (Scan::F2 ...) and the procedure, which ends on the main screen again. F10,
// the quit dialog, is the shell's own and never in a table.
struct FunctionKey {
  uint8_t scan;
  void (*run)();
};
using FunctionKeyTable = std::span<const FunctionKey>;

// Runs the program on a console device from its start-up to its end, with
// the operations of the table on their function keys, and gives the way it
// ended (exit code, and the text for standard output).
ProgramExit RunProgram(ConsoleDevice& device, FunctionKeyTable keys);

// The warning for DISKY/ on a network file system or a FUSE mount, as a line
// for standard error; empty on a local one. Said before the screens start
// (the caller prints it before it takes the terminal) and again after they
// close (RunProgram adds it to what the exit says).
std::string SharedRecordsWarning();

// Before the main screen: an operation that an earlier run left unsettled
// (journal/recovery.h) is settled; when that cannot be written the program
// ends with the failure's runtime error (and advice on standard error), and
// a payout it completed is told on standard output at exit.
void RecoverAtStart();

// Connects the console streams ConsoleInput and ConsoleOutput to the console
// (its ReadLine and PutText); RunProgram does it at every start.
void ConnectConsoleStreams();

// Reads keys until the program ends: F10 the quit dialog, a key of the table
// its procedure; every other key is dropped.
[[noreturn]] void MainLoop(FunctionKeyTable keys);
void MainScreen();
void QuitDialog();
