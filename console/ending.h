// The one way out of the program.
//
// Every end (the quit dialog, the break key, a runtime error) throws
// ProgramExit; RunProgram catches it, the backend restores the terminal, and
// only then is the exit's text printed on standard output. Tests run the
// program in-process and see the same ProgramExit as a result.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>

struct ProgramExit {
  int code = 0;
  std::string output;  // printed on standard output after the terminal is restored
};

// Ends the program with the exit code and the text for standard output.
[[noreturn]] void EndProgram(int code, std::string output = {});

// The location of a place in the program as ErrorStop prints it: two groups
// of four upper-case hexadecimal digits, stable for a given call site.
std::string ProgramLocation(const std::source_location& where);

// Ends the program with "Runtime error NNN at XXXX:XXXX." and exit code n.
[[noreturn]] void ErrorStop(int n, const std::source_location& where = std::source_location::current());
