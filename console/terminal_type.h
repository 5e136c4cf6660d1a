// Whether the terminal type can show the screen at all, from its terminfo
// entry alone.
#pragma once

#include <string>

// Why a terminal of type term (nullptr: $TERM) cannot show the screen, or ""
// when it can: it must move the cursor to any cell. "" as well for a type
// that has no entry, is a printing terminal or a generic type: starting the
// terminal refuses those on its own. Nothing is written to the terminal.
std::string TerminalTypeUnfit(const char* term);
