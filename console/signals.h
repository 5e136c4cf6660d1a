// The signal handling of the terminal backend. While the watch is on,
// SIGINT, SIGTERM, SIGHUP and SIGWINCH only raise a flag and wake the wait
// (through a pipe whose read end the wait polls); a crash signal (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT) writes a prepared reset text to
// the terminal, puts its modes back and then ends the process as it would
// have ended. Everything here is process-wide: there is one terminal.
#pragma once

#include <termios.h>

#include <string>

// Clears the flags and installs the handlers for the control signals. Throws
// std::runtime_error when the wake pipe cannot be made.
void StartSignalWatch();
// Installs the crash handlers, which write reset (cut to 512 bytes) to
// standard output and set standard input's modes to modes.
void ArmCrashReset(const std::string& reset, const termios& modes);
// Puts back the handlers that were there before StartSignalWatch.
void StopSignalWatch();

// The read end of the wake pipe, readable after any control signal.
int SignalWakeFd();
// Empties the wake pipe.
void DrainSignalWake();

// Whether the signal came since the last call; reading clears the flag.
bool TakeInterruptSignal();
bool TakeResizeSignal();
// Whether the signal came since StartSignalWatch (these are not cleared:
// they end the program).
bool TerminateSignalSeen();
bool HangUpSignalSeen();
