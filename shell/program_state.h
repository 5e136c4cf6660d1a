// The program-wide variables, all together. Every one of them is zero (or
// empty) when the program starts; ResetProgramState makes it so for each run.
#pragma once

#include <cstdint>
#include <string>

#include "console/device.h"
#include "records/real6.h"
#include "records/text_stream.h"

// The last key read by MainLoop, YesNoChooser, WaitKeyWithClock and the
// operations; after an extended key its scan code. Some operations set it to 1
// so that a loop ending on ENTER does not end at once.
extern uint8_t LastKey;
// The result of the last YesNoChooser: true is "Ano", false is "Ne".
extern bool Answer;

// The clock fields (hour, minute, second, hundredths, year, month, day, day
// of week with 0 for Sunday), filled by ClockDisplay and by the payout statement.
using ClockFields = ClockReading;
extern ClockFields Clock;

// The one record file handle, shared by every operation.
extern TextStream RecordFile;
// Every text line of a record is read into it (at most 255 characters).
extern std::string LineBuffer;
// Every number of a record is read into it.
extern Real6 CurrentValue;

void ResetProgramState();
