// tvkdriver: the whole program on a scripted console, for tests that need a
// real process (fault injection with strace, kills, several programs at once)
// but no terminal.
//
// It runs the program from its start-up in the current directory, exactly as
// tvkplaty does, with the keys given on the command line (or in a file), a
// virtual clock (pauses take no time) and no screen. It prints what the
// program prints on standard output (and standard error) and exits with the program's exit code.
//
//   tvkdriver [--dump] [--keys FILE] TOKEN...
//
// Tokens, in order (a keys file holds one token per line):
//   F1 ... F12            a function key
//   ENTER TAB SPACE ESC   those keys
//   BREAK                 the break key
//   =text                 the text typed, one key per byte ("=10" types 1 and 0)
//   KEY:n  EXT:n          a plain key with code n, an extended key with scan code n
//   WAIT:ms               ms milliseconds of virtual time without a key
//   PICK:name             in the file chooser: SPACE until name is shown, then
//                         ENTER (exit 98 when the list ends without it)
//   HOLD:path             when the program comes to it: creates the file path
//                         and waits there until the driver is killed
//
//   tvkdriver F4 PICK:ATLAS =2 ENTER F10 ENTER      adds 2 pieces to DISKY/ATLAS, quits
//
// Exit codes: the program's own (0 after the quit dialog, 255 after BREAK, the
// error number after a runtime error); 99 when the keys ran out while the
// program waits for one; 98 when PICK did not find its name; 97 for a bad
// command line. --dump prints the last screen's text on standard error.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <string>

#include <unistd.h>

#include "console/console.h"
#include "shell/runtime_error.h"
#include "support/scripted_console.h"

namespace {

struct PickFailed {
  std::string name;
};

// Tells a test that the program stands where it should be killed, and waits.
[[noreturn]] void Hold(const std::string& path) {
  std::ofstream(path) << "held\n";
  for (;;) pause();
}

class DriverConsole : public ScriptedConsole {
 public:
  std::deque<std::string> tokens;

  bool KeyAvailable() override {
    Refill();
    return ScriptedConsole::KeyAvailable();
  }
  PcKey TakeKey() override {
    Refill();
    return ScriptedConsole::TakeKey();
  }
  void WaitKeyOrTick() override {
    Refill();
    ScriptedConsole::WaitKeyOrTick();
  }
  // The console asks for the break key between the two codes of an extended
  // key too, where no PICK may look at the screen yet.
  bool TakeBreak() override {
    Refill(false);
    return ScriptedConsole::TakeBreak();
  }

 private:
  // The tokens go to the script only as the program comes to them, so that
  // PICK looks at the chooser as it stands when it waits for its key.
  void Refill(bool pick = true) {
    if (!ScriptDone()) return;
    while (!tokens.empty() && tokens.front().rfind("PICK:", 0) != 0) {
      Add(tokens.front());
      tokens.pop_front();
    }
    if (!ScriptDone() || tokens.empty() || !pick) return;
    std::string name = tokens.front().substr(5);
    if (CellsText(TheScreen, 11, 34, 46) != "Jmeno souboru") throw PickFailed{name};
    std::string shown = CellsText(TheScreen, 12, 33, 48);
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    if (CellsText(TheScreen, 12, 31, 49) == "Zadne dalsi soubory") throw PickFailed{name};
    if (shown == name.substr(0, 16)) {
      Enter();
      tokens.pop_front();
    } else {
      Space();
    }
  }

  void Add(const std::string& token) {
    if (token.size() >= 2 && token.size() <= 3 && token[0] == 'F' && std::isdigit(static_cast<uint8_t>(token[1]))) {
      int n = std::atoi(token.c_str() + 1);
      if (n >= 1 && n <= 12) {
        F(n);
        return;
      }
    }
    if (token == "ENTER") Enter();
    else if (token == "TAB") Tab();
    else if (token == "SPACE") Space();
    else if (token == "ESC") Esc();
    else if (token == "BREAK") Break();
    else if (token[0] == '=') Type(token.substr(1));
    else if (token.rfind("KEY:", 0) == 0) Key(static_cast<uint8_t>(std::atoi(token.c_str() + 4)));
    else if (token.rfind("EXT:", 0) == 0) Extended(static_cast<uint8_t>(std::atoi(token.c_str() + 4)));
    else if (token.rfind("WAIT:", 0) == 0) Wait(std::atoi(token.c_str() + 5));
    else if (token.rfind("HOLD:", 0) == 0) Then([path = token.substr(5)] { Hold(path); });
    else {
      std::cerr << "tvkdriver: unknown token " << token << "\n";
      std::exit(97);
    }
  }
};

void Dump() {
  for (int row = 1; row <= ScreenRows; ++row) std::cerr << RowText(TheScreen, row) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  DriverConsole console;
  bool dump = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--dump") {
      dump = true;
    } else if (arg == "--keys" && i + 1 < argc) {
      std::ifstream in(argv[++i]);
      if (!in) {
        std::cerr << "tvkdriver: cannot read " << argv[i] << "\n";
        return 97;
      }
      for (std::string line; std::getline(in, line);)
        if (!line.empty()) console.tokens.push_back(line);
    } else if (!arg.empty()) {
      console.tokens.push_back(arg);
    }
  }

  int code;
  try {
    ScenarioResult r = RunScenario(console);
    if (r.ended) {
      std::fwrite(r.exit.output.data(), 1, r.exit.output.size(), stdout);
      std::fwrite(r.exit.said.data(), 1, r.exit.said.size(), stderr);
      code = r.exit.code;
    } else {
      std::cerr << "tvkdriver: the keys ran out while the program waits for one\n";
      code = 99;
    }
  } catch (PickFailed& failed) {
    std::cerr << "tvkdriver: the file chooser did not offer " << failed.name << "\n";
    code = 98;
  }
  if (dump) Dump();
  std::fflush(stdout);
  return code;
}
