// The rules by which the screens' fields take a value, for everyone who takes
// the same values another way (the command line): one rule, one place.
//
//   price   a whole-number word (numbers/number_forms.h) from 0 to 65535; the
//           price is kept in 16 bits, and a number outside them is refused
//           like a word that is no number
//   pieces  a whole-number word (numbers/number_words.h), negative for pieces
//           returned: F4's count
//   share   a real word whose value a Real6 can hold; it is kept as ToReal6
//           of the value typed
//   name    typed text: at most TypedLineLimit characters (base/typed_line.h),
//           no control characters
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/typed_line.h"
#include "numbers/real6.h"

// Whether a whole number read in the price field is a price.
bool PriceInRange(int32_t whole);
// Whether a real read in the share field can be stored.
bool ShareStorable(long double real);

// A price word as the price field takes it; nothing when the field refuses it.
std::optional<uint16_t> PriceFromWord(std::string_view word);
// A count of pieces as F4's field takes it; nothing when refused.
std::optional<int32_t> PiecesFromWord(std::string_view word);
// A share word as the share field takes it, stored; nothing when refused.
std::optional<Real6> ShareFromWord(std::string_view word);
