// The command line of tvkplaty: with no words the screens start; otherwise the
// first word names a command from the table below.
#pragma once

#include "commands/command.h"

struct CommandEntry {
  const char* name;
  CommandFunction run;
  const char* summary;  // one line for "tvkplaty --help"
  const char* help;     // "tvkplaty NAME --help"
};

// Every command, in the order "tvkplaty --help" lists them.
extern const CommandEntry Commands[];
extern const size_t CommandCount;

// Runs the command line (argc > 1): a command, --help or --version. Gives the
// exit status; usage errors are one line on err and status 2.
int RunCommandLine(int argc, char** argv, Output& out, Output& err);
