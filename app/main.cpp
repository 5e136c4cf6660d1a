// tvkplaty: the royalty accounts of a publisher's products, on an 80x25
// colour text screen in a terminal.
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "app/commands_table.h"
#include "console/ending.h"
#include "console/terminal.h"
#include "operations/function_keys.h"
#include "shell/shell.h"

namespace {

void PrintOutput(const std::string& text) {
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // With words, a command: never a terminal, never the screens.
  if (argc > 1) {
    Output out(STDOUT_FILENO), err(STDERR_FILENO);
    return RunCommandLine(argc, argv, out, err);
  }

  // A file size limit makes a write fail with an error instead of killing us.
  signal(SIGXFSZ, SIG_IGN);

  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "tvkplaty: standard input and output must be a terminal\n");
    return 1;
  }
  std::setlocale(LC_ALL, "");
  std::fputs(SharedRecordsWarning().c_str(), stderr);

  ProgramExit end;
  try {
    TerminalDevice device;
    try {
      end = RunProgram(device, StandardFunctionKeys());
    } catch (const std::exception& e) {
      device.Restore();
      std::fprintf(stderr, "tvkplaty: internal error: %s\n", e.what());
      return 70;
    }
    device.Restore();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tvkplaty: %s\n", e.what());
    return 1;
  }
  PrintOutput(end.output);
  if (!end.said.empty()) std::fputs(end.said.c_str(), stderr);
  return end.code;
}
