#define NCURSES_WIDECHAR 1
#include "console/terminal_keys.h"

#include <curses.h>

#include <cstdlib>

namespace {

constexpr KeyAction Key(KeyName key, Modifier mod = Modifier::Plain) { return KeyAction{KeyAction::Key, key, mod}; }

// What one of ncurses' key codes stands for; None for a key the PC lacks.
KeyAction ActionOfCode(int code) {
  if (code >= KEY_F(1) && code <= KEY_F(63)) {
    // kf1-kf12 plain; xterm numbers the modified ones on: 13-24 Shift, 25-36
    // Ctrl, 37-48 Ctrl+Shift, 49-60 Alt, 61-63 Alt+Shift.
    int n = code - KEY_F(1);
    static constexpr Modifier groups[] = {Modifier::Plain,   Modifier::Shifted, Modifier::Control,
                                          Modifier::Control, Modifier::Alted,   Modifier::Alted};
    return Key(static_cast<KeyName>(n % 12), groups[n / 12]);
  }
  switch (code) {
    case KEY_UP: return Key(KeyName::Up);
    case KEY_DOWN: return Key(KeyName::Down);
    case KEY_LEFT: return Key(KeyName::Left);
    case KEY_RIGHT: return Key(KeyName::Right);
    case KEY_HOME: case KEY_A1: case KEY_FIND: return Key(KeyName::Home);
    case KEY_END: case KEY_C1: case KEY_SELECT: return Key(KeyName::End);
    case KEY_PPAGE: case KEY_A3: return Key(KeyName::PgUp);
    case KEY_NPAGE: case KEY_C3: return Key(KeyName::PgDn);
    case KEY_IC: return Key(KeyName::Ins);
    case KEY_DC: return Key(KeyName::Del);
    case KEY_SR: return Key(KeyName::Up, Modifier::Shifted);
    case KEY_SF: return Key(KeyName::Down, Modifier::Shifted);
    case KEY_SLEFT: return Key(KeyName::Left, Modifier::Shifted);
    case KEY_SRIGHT: return Key(KeyName::Right, Modifier::Shifted);
    case KEY_SHOME: return Key(KeyName::Home, Modifier::Shifted);
    case KEY_SEND: return Key(KeyName::End, Modifier::Shifted);
    case KEY_SPREVIOUS: return Key(KeyName::PgUp, Modifier::Shifted);
    case KEY_SNEXT: return Key(KeyName::PgDn, Modifier::Shifted);
    case KEY_SIC: return Key(KeyName::Ins, Modifier::Shifted);
    case KEY_SDC: return Key(KeyName::Del, Modifier::Shifted);
    case KEY_BTAB: return Key(KeyName::BackTab);
    case KEY_BACKSPACE: return KeyAction{KeyAction::Backspace};
    case KEY_ENTER: return KeyAction{KeyAction::Enter};
    case KEY_SUSPEND: return KeyAction{KeyAction::Suspend};  // Ctrl-Z, where terminfo names it a key
    default: return KeyAction{KeyAction::None};
  }
}

// ncurses numbers the extended key capabilities on from KEY_MAX; no entry
// has anywhere near this many.
constexpr int LastCode = KEY_MAX + 4096;

}  // namespace

std::vector<KeySequence> TerminalKeySequences() {
  std::vector<KeySequence> sequences;
  for (int code = KEY_MIN; code <= LastCode; ++code)
    for (int count = 0;; ++count) {
      char* bytes = keybound(code, count);
      if (bytes == nullptr) break;
      sequences.push_back(KeySequence{bytes, ActionOfCode(code)});
      std::free(bytes);
    }
  return sequences;
}
