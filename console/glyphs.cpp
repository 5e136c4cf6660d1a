#include "console/glyphs.h"

#include <climits>
#include <cwchar>

#include "base/cp437.h"

namespace {

// Line drawing, shades, blocks and a few symbols as letters of the VT100 line
// drawing set. It has single lines only, which stand for the double ones too.
char LineLetterOf(uint8_t b) {
  switch (b) {
    case 0xB3: case 0xBA: return 'x';                       // vertical line
    case 0xB4: case 0xB5: case 0xB6: case 0xB9: return 'u';  // right tee
    case 0xB7: case 0xB8: case 0xBB: case 0xBF: return 'k';  // upper right corner
    case 0xBC: case 0xBD: case 0xBE: case 0xD9: return 'j';  // lower right corner
    case 0xC0: case 0xC8: case 0xD3: case 0xD4: return 'm';  // lower left corner
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return 'v';  // bottom tee
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return 'w';  // top tee
    case 0xC3: case 0xC6: case 0xC7: case 0xCC: return 't';  // left tee
    case 0xC4: case 0xCD: return 'q';                        // horizontal line
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return 'n';  // cross
    case 0xC9: case 0xD5: case 0xD6: case 0xDA: return 'l';  // upper left corner
    case 0xB0: case 0xB1: case 0xB2: return 'a';             // checkerboard
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE: return '0';  // block
    case 0x07: case 0xF9: case 0xFA: return '~';             // bullet
    case 0x04: return '`';                                   // diamond
    case 0x18: case 0x1E: return '-';                        // arrow up
    case 0x19: case 0x1F: return '.';                        // arrow down
    case 0x1A: case 0x10: return '+';                        // arrow right
    case 0x1B: case 0x11: return ',';                        // arrow left
    case 0x9C: return '}';                                   // pound sign
    case 0xE3: return '{';                                   // pi
    case 0xF1: return 'g';                                   // plus/minus
    case 0xF2: return 'z';                                   // greater or equal
    case 0xF3: return 'y';                                   // less or equal
    case 0xF8: return 'f';                                   // degree
    default: return 0;
  }
}

// Plain ASCII for the letters and signs of 80h-AFh; '?' for the rest.
constexpr char AsciiOf80[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--?" "?!<>";
static_assert(sizeof AsciiOf80 == 0x30 + 1);

char32_t AsciiFallback(uint8_t b) {
  if (b == 0x00 || b == 0xFF) return U' ';
  if (b >= 0x80 && b < 0xB0) return static_cast<char32_t>(AsciiOf80[b - 0x80]);
  if (b == 0xE1) return U's';
  if (b == 0xF6) return U'/';
  if (b == 0xFD) return U'2';
  return U'?';
}

}  // namespace

Glyph GlyphOf(uint8_t b, bool utf8, bool (*encodes)(char32_t)) {
  char32_t u = Cp437Glyph(b);
  if (utf8 || u < 0x80 || (u >= 0xA0 && b >= 0x20 && encodes(u))) return Glyph{u, 0};
  return Glyph{AsciiFallback(b), LineLetterOf(b)};
}

bool LocaleEncodes(char32_t u) {
  char buffer[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(buffer, static_cast<wchar_t>(u), &state) != static_cast<size_t>(-1);
}
