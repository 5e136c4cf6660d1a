/*
 * Ends the program by unwinding the stack to ProgramExit's catcher.
 */
#include "console/ending.h"

void EndProgram(int code, std::string output, std::string said) {
  throw ProgramExit{code, std::move(output), std::move(said)};
}
