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

}  // namespace

std::string TerminalTypeUnfit(const char* term) {
  // setupterm itself refuses a printing terminal and a generic type.
  int status = 0;
  if (setupterm(term, STDOUT_FILENO, &status) != OK) return {};
  std::string why;
  if (!HasString("cup")) why = "it cannot move the cursor";
  del_curterm(cur_term);
  return why;
}
