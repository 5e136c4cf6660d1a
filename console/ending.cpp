#include "console/ending.h"

void EndProgram(int code, std::string output) { throw ProgramExit{code, std::move(output)}; }
