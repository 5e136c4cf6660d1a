// Typed characters that code page 437 lacks, folded into it: every character
// typed gives one character in the field, the record and the statement.
#pragma once

#include <cstdint>

// The code page 437 byte that a typed Unicode character becomes:
//
//   - a character the code page holds stays itself (a to a, í to A1h,
//     é to 82h, ü to 81h);
//   - a letter of the Latin alphabets (U+00C0-U+024F, U+1E00-U+1EFF) that it
//     lacks becomes the same letter without its marks (Č C, ř r, ě e, ů u,
//     Ľ L, ő o, Ø O, ł l, ễ e); a letter the code page holds with other marks
//     keeps that letter (Ǣ Æ), a ligature or a letter usually written with
//     two gives the first of them (Œ O, ǅ D, Þ T), and the capital sharp s
//     the small one (ß);
//   - every other character becomes '?' (€, ×, ə, Cyrillic, Chinese, emoji).
//
// Gives -1 for what is no typed character and adds nothing: the control codes
// (00h-1Fh, 7Fh, 80h-9Fh) and the combining marks U+0300-U+036F, which only
// put a mark on the letter typed before them.
int Cp437FromTyped(char32_t u);

// The letter without its marks of a code page 437 byte, for comparing names as
// people type them: á, à, â, ä, å to a, É to E, ç to c, ñ to n, ÿ to y, ƒ to
// f. Every other byte is itself (the ASCII letters, Æ, ß, the Greek letters,
// signs and lines).
uint8_t Cp437WithoutMarks(uint8_t b);
