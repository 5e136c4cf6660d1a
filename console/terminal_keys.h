// The running terminal's key sequences, as ncurses read them from its
// terminfo entry (the standard key capabilities and the extended ones such
// as xterm's modified keys), each with what it stands for on the PC.
#pragma once

#include <vector>

#include "console/key_decoder.h"

// Only after the terminal is started with its keypad on.
std::vector<KeySequence> TerminalKeySequences();
