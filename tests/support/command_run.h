// A command of the command table run in-process, its output and messages
// kept.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "commands/command.h"

struct Ran {
  int status;
  std::string out, err;
};

inline Ran RunCommand(CommandFunction command, std::vector<std::string> words) {
  Output out, err;
  CommandContext context{std::move(words), out, err};
  const int status = command(context);
  return {status, out.Text(), err.Text()};
}
