// The colour mapping: how a PC text attribute (16 foreground and 8
// background colours, blink) is shown on a terminal with what it offers.
// Plain functions, so that they can be checked without a terminal.
#pragma once

#include <cstdint>

// What the terminal offers: no colours; 8 colours (bright foregrounds through
// bold); 16 colours; 256 colours (a fixed palette near the PC's own).
enum class ColorDepth { Mono, Eight, Sixteen, Many };

// The depth used for a terminal with these capabilities.
ColorDepth ColorDepthOf(bool hasColors, int colors, int pairs);

// The terminal's colour number for PC foreground colour pc (0-15) and for PC
// background colour pc (0-7). Meaningless for Mono.
int TerminalForeground(ColorDepth depth, int pc);
int TerminalBackground(ColorDepth depth, int pc);

// The colour pair that shows foreground fg on background bg. Eight: pairs
// 0..63, pair 0 being white on black (the one pair that cannot be set); the
// bright foregrounds share the pair of their dark one. Sixteen and Many:
// pairs 1..128. Mono: 0.
int ColorPairOf(ColorDepth depth, int fg, int bg);
// The highest pair number ColorPairOf gives for the depth.
int HighestColorPair(ColorDepth depth);

// How a cell's attribute is shown.
struct CellLook {
  int pair = 0;
  bool bold = false;
  bool reverse = false;
  bool blink = false;
  bool operator==(const CellLook&) const = default;
};
// canBlink: whether the terminal has a blink mode.
CellLook LookOf(ColorDepth depth, uint8_t attr, bool canBlink);
