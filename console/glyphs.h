// The glyph fallback: what each code page 437 byte is drawn as in a locale
// that may not encode it. A UTF-8 locale shows every glyph as it is; another
// locale shows what it can encode, the line drawing, shades, blocks and a few
// symbols through the terminal's line drawing set, and plain ASCII for the
// rest. Pure: the device turns a line drawing letter into the terminal's own.
#pragma once

#include <cstdint>

struct Glyph {
  // The character to draw, or the ASCII stand-in when lineLetter is set and
  // the terminal has no such line drawing character.
  char32_t ch = U' ';
  // The letter of the VT100 line drawing set ('q' a horizontal line, 'x' a
  // vertical one, ...) that stands for the byte; 0 when ch is drawn as it is.
  char lineLetter = 0;
};

// How byte b is drawn. utf8: whether the locale is UTF-8; encodes: whether
// the locale can encode a Unicode character.
Glyph GlyphOf(uint8_t b, bool utf8, bool (*encodes)(char32_t));

// Whether the current locale (LC_CTYPE) can encode u.
bool LocaleEncodes(char32_t u);
