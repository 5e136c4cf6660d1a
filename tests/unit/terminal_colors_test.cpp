#include <gtest/gtest.h>

#include "console/colors.h"

namespace {

TEST(TerminalColors, DepthFromTheTerminalsCapabilities) {
  struct Case {
    bool has;
    int colors, pairs;
    ColorDepth depth;
  } cases[] = {
      {false, 0, 0, ColorDepth::Mono},         {true, 8, 64, ColorDepth::Eight},
      {true, 16, 256, ColorDepth::Sixteen},    {true, 256, 65536, ColorDepth::Many},
      {true, 256, 64, ColorDepth::Eight},      // too few pairs for 16 x 8
      {true, 8, 32, ColorDepth::Mono},         // too few pairs for 8 x 8
      {false, 256, 65536, ColorDepth::Mono},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ColorDepthOf(c.has, c.colors, c.pairs), c.depth) << c.colors << "/" << c.pairs;
}

TEST(TerminalColors, PaletteNearestToThePcColours) {
  const int many[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  // PC blue is bit 0, terminal blue bit 2; bright ones at 8-15 with 16 colours.
  const int sixteen[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  const int eight[16] = {0, 4, 2, 6, 1, 5, 3, 7, 0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 16; ++pc) {
    EXPECT_EQ(TerminalForeground(ColorDepth::Many, pc), many[pc]) << pc;
    EXPECT_EQ(TerminalForeground(ColorDepth::Sixteen, pc), sixteen[pc]) << pc;
    EXPECT_EQ(TerminalForeground(ColorDepth::Eight, pc), eight[pc]) << pc;
  }
  for (int pc = 0; pc < 8; ++pc) {
    EXPECT_EQ(TerminalBackground(ColorDepth::Many, pc), many[pc]) << pc;
    EXPECT_EQ(TerminalBackground(ColorDepth::Sixteen, pc), eight[pc]) << pc;
    EXPECT_EQ(TerminalBackground(ColorDepth::Eight, pc), eight[pc]) << pc;
  }
}

// Every foreground/background combination has a pair within the terminal's
// range, and two combinations that look different never share one.
TEST(TerminalColors, PairsAreDistinctAndInRange) {
  for (ColorDepth depth : {ColorDepth::Eight, ColorDepth::Sixteen, ColorDepth::Many}) {
    int owner[129][2];
    for (auto& o : owner) o[0] = o[1] = -1;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg) {
        int pair = ColorPairOf(depth, fg, bg);
        ASSERT_GE(pair, depth == ColorDepth::Eight ? 0 : 1);
        ASSERT_LE(pair, HighestColorPair(depth));
        int shown = TerminalForeground(depth, fg);
        if (owner[pair][0] >= 0) {
          EXPECT_EQ(owner[pair][0], shown) << "pair " << pair << " shared by different foregrounds";
          EXPECT_EQ(owner[pair][1], bg) << "pair " << pair << " shared by different backgrounds";
        }
        owner[pair][0] = shown;
        owner[pair][1] = bg;
      }
  }
  // With 8 colours pair 0, the one that cannot be set, is white on black.
  EXPECT_EQ(ColorPairOf(ColorDepth::Eight, 7, 0), 0);
  EXPECT_EQ(ColorPairOf(ColorDepth::Eight, 15, 0), 0);
  EXPECT_EQ(HighestColorPair(ColorDepth::Eight), 63);
}

TEST(TerminalColors, LookOfAttributes) {
  struct Case {
    ColorDepth depth;
    uint8_t attr;
    bool canBlink;
    CellLook look;
  } cases[] = {
      // 8 colours: bright foregrounds through bold.
      {ColorDepth::Eight, 0x71, false, {7 * 8 + 6, false, false, false}},  // blue on light grey
      {ColorDepth::Eight, 0x08, false, {7, true, false, false}},           // dark grey on black
      {ColorDepth::Eight, 0x2F, false, {2 * 8 + 0, true, false, false}},   // white on green
      {ColorDepth::Eight, 0x07, false, {0, false, false, false}},          // light grey on black
      // 256 colours: no bold needed.
      {ColorDepth::Many, 0x08, false, {1 + 8, false, false, false}},
      {ColorDepth::Many, 0x71, false, {1 + 7 * 16 + 1, false, false, false}},
      // Blink only where the terminal has it.
      {ColorDepth::Many, 0x8E, true, {1 + 14, false, false, true}},
      {ColorDepth::Many, 0x8E, false, {1 + 14, false, false, false}},
      // No colours: light backgrounds reversed, bright foregrounds bold.
      {ColorDepth::Mono, 0x71, false, {0, false, true, false}},   // title bar
      {ColorDepth::Mono, 0x2F, false, {0, true, true, false}},    // chosen button
      {ColorDepth::Mono, 0x20, false, {0, false, true, false}},   // other button
      {ColorDepth::Mono, 0x08, false, {0, false, false, false}},  // shade
      {ColorDepth::Mono, 0x0E, false, {0, true, false, false}},   // yellow input
      {ColorDepth::Mono, 0x14, false, {0, false, false, false}},  // red on blue: dark
  };
  for (const Case& c : cases) {
    CellLook got = LookOf(c.depth, c.attr, c.canBlink);
    EXPECT_EQ(got, c.look) << "attr " << std::hex << int{c.attr} << " depth " << static_cast<int>(c.depth)
                           << ": pair " << std::dec << got.pair << " bold " << got.bold << " reverse "
                           << got.reverse << " blink " << got.blink;
  }
}

}  // namespace
