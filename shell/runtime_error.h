// The runtime error stop: "Runtime error NNN at XXXX:XXXX." on standard
// output and exit code NNN, through ProgramExit. The layers below never stop
// the program; they leave an error pending (base/pending_error.h) or give a
// RecordError, and the screens stop here, at the place of their call.
#pragma once

#include <source_location>
#include <string>

#include "numbers/real6.h"
#include "records/record_error.h"

// The location of a place in the program as ErrorStop prints it: two groups
// of four upper-case hexadecimal digits, stable for a given call site.
std::string ProgramLocation(const std::source_location& where);

// Ends the program with "Runtime error NNN at XXXX:XXXX." and exit code n.
[[noreturn]] void ErrorStop(int n, const std::source_location& where = std::source_location::current());
// Ends the program through ErrorStop when an error is pending; the location
// printed is that of the call.
void CheckError(const std::source_location& where = std::source_location::current());
// Ends the program through ErrorStop with error n, taken from the pending
// error already (a screen that owes its lines first), in the words CheckError
// would give for it.
[[noreturn]] void StopTakenError(int n, const std::source_location& where = std::source_location::current());
// Ends the program through ErrorStop when the record error is set.
void StopOn(const RecordError& error, const std::source_location& where = std::source_location::current());
// The Real6 value of x; a value too large for it ends the program at once
// with error 205 at the caller's location.
Real6 ToReal6(long double x, const std::source_location& where = std::source_location::current());
// Ends the program with error 205 for the number word just read, whose value
// is too large to keep (its words name the word and its line).
[[noreturn]] void StopTooLargeWord(const std::source_location& where = std::source_location::current());

// Words for after the screens are closed: a note for standard output comes
// after the exit's own text (ProgramExit::output), a note for standard error
// after the words of a runtime error (ProgramExit::said); RunProgram adds
// both to its ProgramExit, and the program prints them once the terminal is
// restored. Both start empty with every RunProgram.
void AddExitNote(const std::string& text);
// A note that a runtime error stop adds for standard error until it is
// cleared: that a step was made, for an error that follows it before the
// clerk is back on the main screen (a failed read of the record view
// after a payout). The main loop clears it.
void SetStepNote(const std::string& text);
void ClearStepNote();
void AddErrorNote(const std::string& text);
std::string TakeExitNotes();
std::string TakeErrorNotes();
