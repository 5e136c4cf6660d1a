// Reading number words: the whole-number and the real words of the records
// and of the command line, and a real word straight into a Real6.
#include "numbers/number_words.h"

#include <cmath>
#include <cstring>

#include "numbers/decimal_steps.h"

using namespace decimal_steps;

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<int32_t> ParseWholeWord(std::string_view word) {
  size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
  if (i < word.size() && word[i] == '$') {
    ++i;
    if (i == word.size()) return std::nullopt;
    uint64_t value = 0;
    for (; i < word.size(); ++i) {
      const int h = HexValue(word[i]);
      if (h < 0) return std::nullopt;
      value = value * 16 + static_cast<uint64_t>(h);
      if (value > 0xFFFFFFFFu) return std::nullopt;  // more than 32 significant bits
    }
    uint32_t pattern = static_cast<uint32_t>(value);
    if (negative) pattern = 0u - pattern;
    return static_cast<int32_t>(pattern);
  }
  if (i == word.size()) return std::nullopt;
  uint64_t magnitude = 0;
  for (; i < word.size(); ++i) {
    if (!IsDigit(word[i])) return std::nullopt;
    magnitude = magnitude * 10 + static_cast<uint64_t>(word[i] - '0');
    if (magnitude > 2147483648u) return std::nullopt;
  }
  if (negative) return static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  if (magnitude > 2147483647u) return std::nullopt;
  return static_cast<int32_t>(magnitude);
}

namespace {

// The words the program writes itself: a sign, at most 19 digits with an
// optional point between them, and an optional exponent of a sign and one to
// four digits within the range. Their value comes from the same steps as in
// the general reader below (the digits as one exact integer, scaled once);
// nothing for any other word, which the general reader takes.
// Whether the eight bytes at p are all decimal digits, and their value.
bool EightDigits(const char* p, uint32_t& value) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  constexpr uint64_t high = 0xF0F0F0F0F0F0F0F0u, zeros = 0x3030303030303030u;
  if ((v & high) != zeros || ((v + 0x0606060606060606u) & high) != zeros) return false;
  v -= zeros;  // byte i is digit i, the first in the lowest byte
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFu;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFu;
  value = static_cast<uint32_t>((v * 10000 + (v >> 32)) & 0xFFFFFFFFu);
  return true;
}

// The same for four bytes.
bool FourDigits(const char* p, uint32_t& value) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  constexpr uint32_t high = 0xF0F0F0F0u, zeros = 0x30303030u;
  if ((v & high) != zeros || ((v + 0x06060606u) & high) != zeros) return false;
  v -= zeros;
  v = (v * 10 + (v >> 8)) & 0x00FF00FFu;
  value = (v * 100 + (v >> 16)) & 0xFFFFu;
  return true;
}

// Adds the run of digits at `at` to exact, eight at a time where it can; the
// digits taken are counted (a count beyond 19 makes the caller refuse the word,
// whatever exact has become).
const char* TakeDigits(const char* at, const char* end, uint64_t& exact, int& digits) {
  for (uint32_t eight; end - at >= 8 && EightDigits(at, eight); at += 8, digits += 8)
    exact = exact * 100000000u + eight;
  for (; at < end && IsDigit(*at); ++at, ++digits) exact = exact * 10 + static_cast<unsigned>(*at - '0');
  return at;
}

std::optional<long double> ParsePlainRealWord(std::string_view word) {
  const char* at = word.data();
  const char* const end = at + word.size();
  bool negative = false;
  if (at < end && (*at == '+' || *at == '-')) negative = *at++ == '-';
  uint64_t exact = 0;
  int digits = 0;
  int afterPoint = 0;
  at = TakeDigits(at, end, exact, digits);
  if (at < end && *at == '.') {
    const int before = digits;
    at = TakeDigits(at + 1, end, exact, digits);
    afterPoint = digits - before;
  }
  if (digits == 0 || digits > 19) return std::nullopt;
  int exponent = 0;
  if (at < end) {
    if (*at != 'E' && *at != 'e') return std::nullopt;
    ++at;
    bool negativeExponent = false;
    if (at < end && (*at == '+' || *at == '-')) negativeExponent = *at++ == '-';
    const char* const first = at;
    for (; at < end && IsDigit(*at) && at - first < 4; ++at) exponent = exponent * 10 + (*at - '0');
    if (at == first || at != end || exponent > 4998) return std::nullopt;
    if (negativeExponent) exponent = -exponent;
  }
  long double value = static_cast<long double>(exact);
  if (value != 0.0L) value = ScaleByPowerOfTen(value, int64_t{exponent} - afterPoint);
  if (negative) value = -value;
  if (std::isinf(value) || std::isnan(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<long double> ParseRealWord(std::string_view word) {
  if (std::optional<long double> plain = ParsePlainRealWord(word)) return plain;
  size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';

  // The digits before and after the point form one whole number: exact in
  // 64 bits for the first 19 digits, each further digit added in extended.
  uint64_t exact = 0;
  long double value = 0.0L;
  int64_t digits = 0;
  int64_t afterPoint = 0;
  bool point = false;
  auto addDigit = [&](char c) {
    const unsigned d = static_cast<unsigned>(c - '0');
    if (digits < 19) {
      exact = exact * 10 + d;
      if (digits == 18) value = static_cast<long double>(exact);
    } else {
      value = value * 10.0L + static_cast<long double>(d);
    }
    ++digits;
  };
  for (; i < word.size() && IsDigit(word[i]); ++i) addDigit(word[i]);
  if (i < word.size() && word[i] == '.') {
    point = true;
    for (++i; i < word.size() && IsDigit(word[i]); ++i) {
      addDigit(word[i]);
      ++afterPoint;
    }
  }
  if (digits == 0 && !point) return std::nullopt;
  if (digits < 19) value = static_cast<long double>(exact);

  int32_t exponent = 0;
  if (i < word.size()) {
    if (word[i] != 'E' && word[i] != 'e') return std::nullopt;
    std::optional<int32_t> e = ParseWholeWord(word.substr(i + 1));
    if (!e || *e < -4998 || *e > 4998) return std::nullopt;
    exponent = *e;
  }

  // Zero stays zero whatever the exponent (no 0 times an overflowed power).
  if (value != 0.0L) value = ScaleByPowerOfTen(value, int64_t{exponent} - afterPoint);
  if (negative) value = -value;
  if (std::isinf(value) || std::isnan(value)) return std::nullopt;
  return value;
}

namespace {

// The parts of the plain words ParsePlainRealWord takes: the sign, the digits
// as one whole number, and the power of ten that scales them. False for any
// other word.
bool PlainWordParts(std::string_view word, bool& negative, uint64_t& exact, int& scale) {
  const char* at = word.data();
  const char* const end = at + word.size();
  negative = false;
  if (at < end && (*at == '+' || *at == '-')) negative = *at++ == '-';
  // The exponent form the program writes, d.dddddddddddddd E sign dddd: its
  // digits in three loads (the same parts as the general steps below give).
  uint32_t fractionHigh = 0, fractionLow = 0;
  uint32_t exponentDigits = 0;
  if (end - at == 22 && at[1] == '.' && at[16] == 'E' && (at[17] == '+' || at[17] == '-') && IsDigit(at[0]) &&
      EightDigits(at + 2, fractionHigh) && EightDigits(at + 8, fractionLow) && FourDigits(at + 18, exponentDigits)) {
    const int exponent = static_cast<int>(exponentDigits);
    if (exponent > 4998) return false;
    exact = static_cast<uint64_t>(at[0] - '0') * 100000000000000u + uint64_t{fractionHigh} * 1000000u +
            fractionLow % 1000000u;
    scale = (at[17] == '-' ? -exponent : exponent) - 14;
    return true;
  }
  exact = 0;
  int digits = 0;
  int afterPoint = 0;
  at = TakeDigits(at, end, exact, digits);
  if (at < end && *at == '.') {
    const int before = digits;
    at = TakeDigits(at + 1, end, exact, digits);
    afterPoint = digits - before;
  }
  if (digits == 0 || digits > 19) return false;
  int exponent = 0;
  if (at < end) {
    if (*at != 'E' && *at != 'e') return false;
    ++at;
    bool negativeExponent = false;
    if (at < end && (*at == '+' || *at == '-')) negativeExponent = *at++ == '-';
    const char* const first = at;
    for (; at < end && IsDigit(*at) && at - first < 4; ++at) exponent = exponent * 10 + (*at - '0');
    if (at == first || at != end || exponent > 4998) return false;
    if (negativeExponent) exponent = -exponent;
  }
  scale = exponent - afterPoint;
  return true;
}

// The quotient and remainder of a dividend whose high half is below the
// divisor, so that the quotient fits 64 bits: one divide instruction.
uint64_t DivideWide(U128 dividend, uint64_t divisor, uint64_t& remainder) {
#if defined(__x86_64__)
  uint64_t quotient;
  asm("divq %[divisor]"
      : "=a"(quotient), "=d"(remainder)
      : "a"(static_cast<uint64_t>(dividend)), "d"(static_cast<uint64_t>(dividend >> 64)), [divisor] "rm"(divisor));
  return quotient;
#else
  remainder = static_cast<uint64_t>(dividend % divisor);
  return static_cast<uint64_t>(dividend / divisor);
#endif
}

// The extended value of exact * 10^scale, as ParsePlainRealWord computes it
// (the digits exact in the mantissa, then one multiplication or division by
// the exact power of ten, rounded to nearest, ties to even), as a mantissa
// 2^63 <= M < 2^64 and a binary exponent b: exact * 10^scale ~ M * 2^(b - 63).
// False where the whole numbers would not hold the steps (the caller then
// takes the steps in extended).
bool ScaledInIntegers(uint64_t exact, int scale, uint64_t& M, int& b) {
  if (scale >= 0) {
    if (scale >= kExactScales) return false;
    const U128 power = kExactPowers[static_cast<size_t>(scale)];
    if (64 - __builtin_clzll(exact) + BitLength(power) > 128) return false;
    const U128 product = U128{exact} * power;
    const int length = BitLength(product);
    b = length - 1;
    if (length <= 64) {
      M = static_cast<uint64_t>(product << (64 - length));
      return true;
    }
    const U128 rounded = ShiftRoundedToEven(product, length - 64);
    if (rounded >> 64 != 0) {  // the rounding carried into a new bit
      M = uint64_t{1} << 63;
      ++b;
    } else {
      M = static_cast<uint64_t>(rounded);
    }
    return true;
  }
  if (-scale > 19) return false;  // 10^19 is the last power below 2^64
  const auto divisor = static_cast<uint64_t>(kExactPowers[static_cast<size_t>(-scale)]);
  // The quotient of exact * 2^s by the divisor has 64 bits for one of two
  // neighbouring s; the remainder rounds it.
  const int lengthExact = 64 - __builtin_clzll(exact), lengthDivisor = 64 - __builtin_clzll(divisor);
  int s = 64 - lengthExact + lengthDivisor;
  U128 dividend = U128{exact} << s;
  if (static_cast<uint64_t>(dividend >> 64) >= divisor) {
    --s;
    dividend >>= 1;
  }
  uint64_t r = 0;
  uint64_t q = DivideWide(dividend, divisor, r);
  if (r > divisor - r || (r == divisor - r && (q & 1) != 0)) {
    if (++q == 0) {  // carried into a new bit
      q = uint64_t{1} << 63;
      --s;
    }
  }
  M = q;
  b = 63 - s;
  return true;
}

}  // namespace
Real6Reading ParseRealWordToReal6(std::string_view word, Real6& into) {
  into = Real6{};
  bool negative = false;
  uint64_t exact = 0, M = 0;
  int scale = 0, b = 0;
  if (PlainWordParts(word, negative, exact, scale) && (exact == 0 || ScaledInIntegers(exact, scale, M, b))) {
    if (exact == 0) return Real6Reading::Read;
    return TryToReal6(M, b, negative, into) ? Real6Reading::Read : Real6Reading::TooLarge;
  }
  const std::optional<long double> x = ParseRealWord(word);
  if (!x) return Real6Reading::Refused;
  const std::optional<Real6> stored = TryToReal6(*x);
  if (!stored) return Real6Reading::TooLarge;
  into = *stored;
  return Real6Reading::Read;
}
