// The one way out of the program.
//
// Every end (the quit dialog, the break key, a runtime error) throws
// ProgramExit; RunProgram catches it, the backend restores the terminal, and
// only then is the exit's text printed on standard output. Tests run the
// program in-process and see the same ProgramExit as a result. The runtime
// error stop (ErrorStop, CheckError) is built on it in shell/runtime_error.h.
#pragma once

#include <string>

struct ProgramExit {
  int code = 0;
  std::string output;  // printed on standard output after the terminal is restored
  std::string said;    // printed on standard error after that: what failed, in words
};

// Ends the program with the exit code, the text for standard output and the
// words for standard error.
[[noreturn]] void EndProgram(int code, std::string output = {}, std::string said = {});
