// A test tool: the terminal backend on its own. Every key it gets is
// appended to the file named on the command line as "CH SCAN" in hex (a plain
// key "61 00", an extended one "00 3B"); the break key writes "break" and ends
// the probe. The screen shows "KEY PROBE" and the number of keys so far.
#include <clocale>
#include <cstdio>
#include <exception>
#include <string>

#include "console/ending.h"
#include "console/terminal.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tvk_key_probe FILE\n");
    return 2;
  }
  std::setlocale(LC_ALL, "");
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  int code = 0;
  try {
    TerminalDevice device;
    CellScreen screen;
    screen.SetTextColor(15);
    screen.SetBackColor(1);
    screen.ClearWindow();
    screen.PutText("KEY PROBE");
    int count = 0;
    try {
      for (;;) {
        screen.MoveCursor(1, 2);
        screen.PutText("keys " + std::to_string(count) + "  ");
        device.Present(screen);
        if (device.TakeBreak()) {
          std::fprintf(out, "break\n");
          std::fflush(out);
          break;
        }
        if (!device.KeyAvailable()) {
          device.WaitKeyOrTick();
          continue;
        }
        while (device.KeyAvailable()) {
          PcKey key = device.TakeKey();
          std::fprintf(out, "%02X %02X\n", key.ch, key.scan);
          ++count;
        }
        std::fflush(out);
      }
    } catch (const ProgramExit& end) {
      code = end.code;
    }
    device.Restore();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tvk_key_probe: %s\n", e.what());
    code = 1;
  }
  std::fclose(out);
  return code;
}
