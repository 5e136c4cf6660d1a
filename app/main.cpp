// tvkplaty: the royalty accounts of a publisher's products, on an 80x25
// colour text screen in a terminal.
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "console/ending.h"
#include "console/terminal.h"
#include "operations/function_keys.h"
#include "shell/runtime_error.h"
#include "shell/shell.h"

namespace {

constexpr const char* Version = "tvkplaty 1.0";

void PrintOutput(const std::string& text) {
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // The program takes no command line; only these two are answered.
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", Version);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("Usage: tvkplaty\nKeeps the royalty accounts in DISKY/ under the working directory; "
                "runs full-screen in a terminal of at least 80x25.\n");
    return 0;
  }

  // A file size limit makes a write fail with an error instead of killing us.
  signal(SIGXFSZ, SIG_IGN);

  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "tvkplaty: standard input and output must be a terminal\n");
    return 1;
  }
  std::setlocale(LC_ALL, "");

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
  const std::string notes = TakeErrorNotes();
  if (!notes.empty()) std::fputs(notes.c_str(), stderr);
  return end.code;
}
