// The program's state, all in one place. Every field is zero (or empty) when
// the program starts; ResetProgramState makes it so, as one, at every run.
//
// The layers below keep the little state that is theirs alone, each with a
// comment saying why: the pending error (base/pending_error.cpp), the
// console's device and half-read key (console/console.cpp), the lock and
// TempFile of a rewrite (records/rewrite.cpp); RunProgram resets them too.
#pragma once

#include <cstdint>
#include <string>

#include "console/device.h"
#include "numbers/real6.h"
#include "records/text_stream.h"

// The clock fields (hour, minute, second, hundredths, year, month, day, day
// of week with 0 for Sunday).
using ClockFields = ClockReading;

struct ProgramState {
  // The last key read by MainLoop, YesNoChooser, WaitKeyWithClock and the
  // operations; after an extended key its scan code.
  uint8_t lastKey = 0;
  // The result of the last YesNoChooser: true is "Ano", false is "Ne".
  bool answer = false;
  // Filled by ClockDisplay; the payout statement prints its date.
  ClockFields clock{};
  // The one record file handle, shared by the chooser and every operation.
  TextStream recordFile;
  // Every text line of a record is read into it (at most 255 characters).
  std::string lineBuffer;
  // Every number of a record is read into it.
  Real6 currentValue{};
};

extern ProgramState State;

// Puts State back to its start: a fresh ProgramState (an open record file is
// closed without being written out).
void ResetProgramState();
