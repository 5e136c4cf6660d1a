// Reading number words: what a record's line or a command's word holds.
// Pure functions; the forms they read are written by numbers/number_forms.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "numbers/real6.h"

// A whole-number word: optional sign, then decimal digits (-2147483648 to
// 2147483647) or "$" and hexadecimal digits (at most 32 significant bits, the
// 32-bit pattern of the value). Nothing when the word is refused.
std::optional<int32_t> ParseWholeWord(std::string_view word);
// A real word: optional sign, digits with an optional point (not both empty;
// a lone point is 0), optional E/e and a whole-number exponent word from
// -4998 to 4998. Nothing when refused, also when beyond the extended range.
std::optional<long double> ParseRealWord(std::string_view word);
// A real word read straight into a Real6: the value TryToReal6 gives for
// ParseRealWord's, computed in whole numbers where it can be. `into` holds
// it when read, 0 otherwise (TooLarge: beyond a Real6).
enum class Real6Reading { Read, Refused, TooLarge };
Real6Reading ParseRealWordToReal6(std::string_view word, Real6& into);
