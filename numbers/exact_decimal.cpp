#include "numbers/exact_decimal.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The decimal digits of a big whole number, held as base 10^9 limbs from the
// lowest up.
struct BigDecimal {
  std::vector<uint32_t> limbs;
  void Multiply(uint32_t m) {
    uint64_t carry = 0;
    for (auto& l : limbs) {
      uint64_t v = static_cast<uint64_t>(l) * m + carry;
      l = static_cast<uint32_t>(v % 1000000000U);
      carry = v / 1000000000U;
    }
    while (carry != 0) {
      limbs.push_back(static_cast<uint32_t>(carry % 1000000000U));
      carry /= 1000000000U;
    }
  }
  std::string Digits() const {
    std::string s = std::to_string(limbs.empty() ? 0 : limbs.back());
    char part[16];
    for (size_t i = limbs.size() > 0 ? limbs.size() - 1 : 0; i-- > 0;) {
      std::snprintf(part, sizeof part, "%09u", limbs[i]);
      s += part;
    }
    return s;
  }
};

}  // namespace

std::string ExactDecimalFormByLimbs(long double x) {
  if (!std::isfinite(x)) return "0";
  if (x == 0) return "0";
  std::string sign = x < 0 ? "-" : "";
  int exponent = 0;
  long double m = std::frexp(std::fabs(x), &exponent);  // x = m * 2^exponent, 0.5 <= m < 1
  // The 64 bits of the mantissa as a whole number: x = mantissa * 2^e.
  uint64_t mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
  int e = exponent - 64;
  while (e < 0 && (mantissa & 1) == 0) {
    mantissa >>= 1;
    ++e;
  }
  BigDecimal n;
  n.limbs = {static_cast<uint32_t>(mantissa % 1000000000U)};
  mantissa /= 1000000000U;
  while (mantissa != 0) {
    n.limbs.push_back(static_cast<uint32_t>(mantissa % 1000000000U));
    mantissa /= 1000000000U;
  }
  // mantissa * 2^e; for e < 0 that is mantissa * 5^-e / 10^-e.
  for (int i = 0; i < e; ++i) n.Multiply(2);
  for (int i = 0; i < -e; ++i) n.Multiply(5);
  std::string digits = n.Digits();
  if (e >= 0) return sign + digits;
  const size_t decimals = static_cast<size_t>(-e);
  if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
  return sign + digits.substr(0, digits.size() - decimals) + "." + digits.substr(digits.size() - decimals);
}

namespace {

__extension__ typedef unsigned __int128 Wide;

// The decimal digits of v without leading zeros ("0" for 0), written to the
// end of a buffer of 40: their start. In pieces of 19 digits, each made in 64 bits.
char* WideDigits(Wide v, char* end) {
  constexpr uint64_t TenTo19 = 10000000000000000000ULL;
  char* at = end;
  for (;;) {
    uint64_t piece = static_cast<uint64_t>(v % TenTo19);
    v /= TenTo19;
    if (v == 0) {
      do {
        *--at = static_cast<char>('0' + piece % 10);
        piece /= 10;
      } while (piece != 0);
      return at;
    }
    for (int d = 0; d < 19; ++d, piece /= 10) *--at = static_cast<char>('0' + piece % 10);
  }
}

// 5^k for k = 0 to 55 (5^55 < 2^128).
constexpr std::array<Wide, 56> FivePowers = [] {
  std::array<Wide, 56> powers{};
  Wide p = 1;
  for (auto& power : powers) {
    power = p;
    p *= 5;
  }
  return powers;
}();

}  // namespace

std::string ExactDecimalForm(long double x) {
  if (!std::isfinite(x) || x == 0) return "0";
  // |x| = mantissa * 2^e, from the bits of the extended value (a subnormal
  // one has the smallest exponent and no leading bit).
  uint64_t mantissa;
  uint16_t signAndExponent;
  std::memcpy(&mantissa, &x, 8);
  std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&x) + 8, 2);
  const int biased = signAndExponent & 0x7FFF;
  int e = (biased == 0 ? 1 : biased) - 16383 - 63;
  while (e < 0 && (mantissa & 1) == 0) {
    mantissa >>= 1;
    ++e;
  }
  // mantissa * 2^e in 128 bits where it fits (every fraction of a stored
  // balance does): for e < 0, mantissa * 5^-e has the digits, -e of them
  // after the point. Anything larger takes the limbs.
  const int bits = 64 - __builtin_clzll(mantissa);
  Wide v = mantissa;
  if (e >= 0) {
    if (bits + e > 127) return ExactDecimalFormByLimbs(x);
    v <<= e;
  } else {
    // 5^k < 2^(2.33 k): k * 7 / 3 + 1 bits at the most.
    if (-e >= static_cast<int>(FivePowers.size()) || bits + (-e * 7) / 3 + 1 > 127) return ExactDecimalFormByLimbs(x);
    v *= FivePowers[static_cast<size_t>(-e)];
  }
  char buffer[40];
  char* const end = buffer + sizeof buffer;
  const char* first = WideDigits(v, end);
  const auto count = static_cast<size_t>(end - first);
  std::string text;
  if (x < 0) text += '-';
  if (e >= 0) return text.append(first, count);
  const auto decimals = static_cast<size_t>(-e);
  if (count <= decimals) {
    text += "0.";
    text.append(decimals - count, '0');
    return text.append(first, count);
  }
  text.append(first, count - decimals);
  text += '.';
  return text.append(first + count - decimals, decimals);
}
