/*
 * Reads typed words into the values the fields keep, giving nothing when a word does not parse or
 * its value does not fit.
 */
#include "numbers/field_rules.h"

#include "numbers/number_forms.h"

bool PriceInRange(int32_t whole) { return whole >= 0 && whole <= 65535; }

bool ShareStorable(long double real) { return TryToReal6(real).has_value(); }

std::optional<uint16_t> PriceFromWord(std::string_view word) {
  const std::optional<int32_t> n = ParseWholeWord(word);
  // Checked before the cast, which would turn 65536 into 0.
  if (!n || !PriceInRange(*n)) return std::nullopt;
  return static_cast<uint16_t>(*n);
}

std::optional<int32_t> PiecesFromWord(std::string_view word) { return ParseWholeWord(word); }

std::optional<Real6> ShareFromWord(std::string_view word) {
  const std::optional<long double> x = ParseRealWord(word);
  if (!x) return std::nullopt;
  return TryToReal6(*x);
}
