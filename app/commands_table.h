// The command line of tvkplaty: with no words the screens start; otherwise the
// first word names a command from the table below.
#pragma once

#include "commands/command.h"

// Every command, in the order "tvkplaty --help" lists them; each entry says
// what its command needs (commands/command.h).
extern const CommandEntry* const Commands[];
extern const size_t CommandCount;

// Runs the command line (argc > 1): a command, --help or --version. Gives the
// exit status; usage errors are one line on err and status 2.
int RunCommandLine(int argc, char** argv, Output& out, Output& err);
