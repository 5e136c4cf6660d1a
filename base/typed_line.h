// The longest line the keyboard's line input takes: a character typed beyond
// it is not taken. Whoever takes a typed text another way (the command line)
// holds it to the same length.
#pragma once

#include <cstddef>

inline constexpr size_t TypedLineLimit = 126;
