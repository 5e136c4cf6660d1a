/*
 * Puts the program name held in the context before failure messages.
 */
#include "commands/command.h"

void CommandFailure(CommandContext& context, const char* command, const std::string& message) {
  context.err.Line(context.program + " " + command + ": " + message);
}
