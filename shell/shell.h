// The spine of the program: start-up, the main loop, the main screen with its
// title bar, clock and hint bar, and the quit dialog.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/device.h"
#include "console/ending.h"

// The weekday names, indexed by the day of the week (0 is Sunday).
extern const char* const DayNames[7];
// The twelve hint texts of HintBar.
extern const char* const HintTexts[12];
// The medium shade that fills the work area.
inline constexpr uint8_t ShadeChar = 177;

// Runs the program on a console device from its start-up to its end, and
// gives the way it ended (exit code, and the text for standard output).
ProgramExit RunProgram(ConsoleDevice& device);

[[noreturn]] void MainLoop();
void MainScreen();
void TitleBar();
void ClockDisplay();
void HintBar(int n);
std::string TwoDigits(uint16_t v);
void QuitDialog();

// The operations the main loop starts; each ends with MainScreen.
void NewRecord();
void RecordView();
void SalesEntry();
