// The glyphs of code page 437, the character set of the program's screen and
// files, as Unicode characters: the one table behind what a terminal shows and
// behind the typed characters that arrive as Unicode.
#pragma once

#include <cstdint>
#include <string>

// The Unicode character that shows byte b on screen. Codes 01h-1Fh and 7Fh
// show their screen glyphs (smileys, card suits, arrows, the house), not
// control characters; 00h shows as a blank and FFh as a no-break space.
char32_t Cp437Glyph(uint8_t b);

// The same glyph encoded in UTF-8.
std::string Cp437Utf8(uint8_t b);

// The code page 437 byte of a typed Unicode character, 20h to FFh, or -1 when
// the code page lacks it. The glyphs of the control codes 01h-1Fh are not
// taken back: typed, they would act as control keys.
int Cp437FromUnicode(char32_t u);
