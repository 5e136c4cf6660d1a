// Kept apart from the device: term.h defines a macro for every capability.
#include "console/terminal_type.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace {

bool HasString(const char* name) {
  char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<char*>(-1) && value[0] != '\0';
}

bool HasFlag(const char* name) { return tigetflag(name) > 0; }

}  // namespace

std::string TerminalTypeUnfit(const char* term) {
  int status = 0;
  if (setupterm(term, STDOUT_FILENO, &status) != OK) return {};
  std::string why;
  if (HasFlag("hc"))
    why = "it is a printing terminal";
  else if (HasFlag("gn"))
    why = "it is a generic type that names no terminal";
  else if (!HasString("cup"))
    why = "it cannot move the cursor";
  del_curterm(cur_term);
  return why;
}
