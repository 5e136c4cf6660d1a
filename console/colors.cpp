#include "console/colors.h"

namespace {

// PC colour numbers put blue in bit 0 and red in bit 2, terminals the other
// way round.
constexpr int AnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The entries of the 256-colour palette nearest to the PC text colours, taken
// from the colour cube and the grey ramp (indices 16 and up), which themes
// leave alone.
constexpr int PaletteOfPc[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

// Backgrounds shown in reverse video on a terminal without colours: the light
// ones (green, cyan, brown, light grey), i.e. the bars, boxes and buttons.
constexpr bool LightBackground[8] = {false, false, true, true, false, false, true, true};

}  // namespace

ColorDepth ColorDepthOf(bool hasColors, int colors, int pairs) {
  if (!hasColors || colors < 8 || pairs < 64) return ColorDepth::Mono;
  if (colors >= 256 && pairs >= 129) return ColorDepth::Many;
  if (colors >= 16 && pairs >= 129) return ColorDepth::Sixteen;
  return ColorDepth::Eight;
}

int TerminalForeground(ColorDepth depth, int pc) {
  pc &= 15;
  switch (depth) {
    case ColorDepth::Many:
      return PaletteOfPc[pc];
    case ColorDepth::Sixteen:
      return (pc & 8) + AnsiOfPc[pc & 7];
    default:
      return AnsiOfPc[pc & 7];
  }
}

int TerminalBackground(ColorDepth depth, int pc) {
  pc &= 7;
  return depth == ColorDepth::Many ? PaletteOfPc[pc] : AnsiOfPc[pc];
}

int ColorPairOf(ColorDepth depth, int fg, int bg) {
  fg &= 15;
  bg &= 7;
  switch (depth) {
    case ColorDepth::Mono:
      return 0;
    case ColorDepth::Eight:
      return bg * 8 + (7 - (fg & 7));
    default:
      return 1 + bg * 16 + fg;
  }
}

int HighestColorPair(ColorDepth depth) {
  switch (depth) {
    case ColorDepth::Mono:
      return 0;
    case ColorDepth::Eight:
      return 63;
    default:
      return 128;
  }
}

CellLook LookOf(ColorDepth depth, uint8_t attr, bool canBlink) {
  int fg = attr & 15;
  int bg = (attr >> 4) & 7;
  CellLook look;
  look.blink = canBlink && (attr & 0x80) != 0;
  look.pair = ColorPairOf(depth, fg, bg);
  switch (depth) {
    case ColorDepth::Mono:
      look.reverse = LightBackground[bg];
      look.bold = fg >= 9;  // the bright colours, not dark grey
      break;
    case ColorDepth::Eight:
      look.bold = fg >= 8;
      break;
    default:
      break;
  }
  return look;
}
