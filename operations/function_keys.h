// The operations on their function keys: the table the program's main loop
// runs with, given to RunProgram by the program and by the tests alike.
#pragma once

#include "shell/shell.h"

// F2 NewRecord, F3 RecordView (with F7 inside it), F4 SalesEntry.
FunctionKeyTable StandardFunctionKeys();
