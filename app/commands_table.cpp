/*
 * Answers a command line with the version, the help, or the table entry whose name equals the
 * first word. RunCommandLine tests the options before it searches the table, then calls the entry
 * found with the remaining words, both outputs and the colour choice. Each path returns through
 * Finish, which flushes the outputs and settles the exit status.
 */
#include "app/commands_table.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "commands/arguments.h"
#include "commands/edits.h"

const CommandEntry* const Commands[] = {
    &CheckCommand,       &HistoryCommand,      &OwedCommand,     &AuthorStatementCommand,
    &AuthorsCommand,     &StatementsCommand,
    &ExportCommand,      &ListCommand,         &SellCommand,     &ImportCommand,   &UndoCommand,
    &RenameCommand,      &RenameAuthorCommand, &SetPriceCommand, &AddAuthorCommand,
    &RemoveAuthorCommand, &SetShareCommand,
};
// Counted here, where the array's size is known; the header declares it without one.
const size_t CommandCount = sizeof Commands / sizeof Commands[0];

namespace {

constexpr const char* Version = "tvkplaty 1.0";

std::string ProgramHelp() {
  std::string help =
      "Usage: tvkplaty\n"
      "       tvkplaty COMMAND [OPTIONS] [RECORD...]\n"
      "\n"
      "Keeps the royalty accounts in DISKY/ under the working directory. Without\n"
      "a command it runs full-screen in a terminal of at least 80x25.\n"
      "\n"
      "Commands:\n";
  size_t width = 0;
  for (size_t i = 0; i < CommandCount; ++i) width = std::max(width, std::strlen(Commands[i]->name));
  for (size_t i = 0; i < CommandCount; ++i) {
    std::string name = Commands[i]->name;
    // Summaries start three spaces past the longest name: at width 14, a name of 4 letters gets 14
    // - 4 + 3 = 13 spaces.
    help += "  " + name + std::string(width - name.size() + 3, ' ') + Commands[i]->summary + "\n";
  }
  help +=
      "\n"
      "A RECORD is a file name in DISKY/, given as NAME or DISKY/NAME. Each\n"
      "command has --help; none needs a terminal.\n"
      "\n"
      "Options:\n"
      "  -h, --help   show this help\n"
      "  --version    show the version\n";
  return help;
}

// Writes out both outputs; a failed write of standard output is a failure of
// the command (a full disk under a redirection), said on standard error.
int Finish(int status, Output& out, Output& err) {
  if (!out.Flush()) {
    err.Line(std::string("tvkplaty: cannot write the output: ") + std::strerror(out.Error()));
    // Only a success turns into 1; a usage error's 2 stays 2.
    status = status == 0 ? 1 : status;
  }
  // Flushed after out, so that the message about a failed output goes out too.
  err.Flush();
  return status;
}

}  // namespace

int RunCommandLine(int argc, char** argv, Output& out, Output& err) {
  const std::string first = argv[1];
  if (first == "--version") {
    out.Line(Version);
    return Finish(0, out, err);
  }
  if (first == "--help" || first == "-h") {
    out.Write(ProgramHelp());
    return Finish(0, out, err);
  }
  const CommandEntry* entry = nullptr;
  for (size_t i = 0; i < CommandCount; ++i)
    if (first == Commands[i]->name) entry = Commands[i];
  if (entry == nullptr) {
    if (!first.empty() && first[0] == '-')
      err.Line("tvkplaty: unknown option '" + EscapedText(first) + "' (see tvkplaty --help)");
    else
      err.Line("tvkplaty: unknown command '" + EscapedText(first) + "' (see tvkplaty --help)");
    return Finish(2, out, err);
  }
  // The words after the command's name: two for argc 4, none for argc 2.
  CommandContext context{std::vector<std::string>(argv + 2, argv + argc), out, err,
                         ColourWanted(out.Descriptor())};
  return Finish((*entry)(context), out, err);
}
