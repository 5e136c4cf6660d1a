#include "commands/haler.h"

#include <cmath>

namespace {

using Limbs = std::array<uint64_t, 3>;
__extension__ using Int128 = __int128;
__extension__ using UInt128 = unsigned __int128;

Limbs FromWide(Int128 n) {
  const uint64_t fill = n < 0 ? ~uint64_t{0} : 0;
  return {static_cast<uint64_t>(n), static_cast<uint64_t>(static_cast<UInt128>(n) >> 64), fill};
}

Limbs FromMagnitude(long double whole) {
  // whole is a non-negative integer value. Its 64-bit mantissa shifted into
  // place gives it exactly.
  Limbs limbs{};
  if (whole < 18446744073709551616.0L) {
    limbs[0] = static_cast<uint64_t>(whole);
    return limbs;
  }
  int exponent = 0;
  const long double m = std::frexp(whole, &exponent);  // whole = m * 2^exponent
  // m is in [0.5, 1), so the mantissa's top bit is set: 2^64 gives mantissa 2^63 and shift 1,
  // hence limbs 0, 1, 0.
  const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
  const int shift = exponent - 64;  // > 0 here; at most 134 for a Real6 times 100
  const int limb = shift / 64;
  const int bit = shift % 64;
  if (limb < 3) limbs[static_cast<size_t>(limb)] = mantissa << bit;
  // With bit 0 nothing spills over, and shifting a 64-bit value by 64 would be undefined.
  if (bit != 0 && limb + 1 < 3) limbs[static_cast<size_t>(limb + 1)] = mantissa >> (64 - bit);
  return limbs;
}

}  // namespace

Haler Haler::Units(int64_t n) { return Haler(FromWide(n)); }

// Widened before multiplying, since n * 100 can overflow 64 bits.
Haler Haler::Crowns(int64_t n) { return Haler(FromWide(static_cast<Int128>(n) * 100)); }

Haler Haler::Rounded(const Real6& r) { return RoundedExtended(r.Value()); }

Haler Haler::RoundedExtended(long double x) {
  if (!std::isfinite(x)) return Haler{};
  const long double whole = std::round(std::fabs(x) * 100.0L);  // half away from zero
  // Most amounts fit 64 bits; the limbs are made only for the others.
  if (whole < 9.0e18L) {
    const auto units = static_cast<int64_t>(whole);
    return Units(x < 0 ? -units : units);
  }
  const Haler h(FromMagnitude(whole));
  return x < 0 ? -h : h;
}

Haler& Haler::operator+=(const Haler& other) {
  UInt128 carry = 0;
  for (size_t i = 0; i < 3; ++i) {
    const UInt128 sum = static_cast<UInt128>(limbs_[i]) + other.limbs_[i] + carry;
    limbs_[i] = static_cast<uint64_t>(sum);
    carry = sum >> 64;
  }
  return *this;
}

Haler& Haler::operator-=(const Haler& other) { return *this += -other; }

Haler Haler::operator-() const {
  Haler h;
  for (size_t i = 0; i < 3; ++i) h.limbs_[i] = ~limbs_[i];
  // For zero the carry runs out of the top limb and is dropped, leaving zero.
  return h += Units(1);
}

std::string Haler::Text() const {
  Limbs magnitude = IsNegative() ? (-*this).limbs_ : limbs_;
  if (magnitude[1] == 0 && magnitude[2] == 0) {
    // Most amounts fit 64 bits: their digits without the wide division.
    char text[32];
    char* p = text + sizeof text;
    uint64_t n = magnitude[0];
    for (int i = 0; i < 2; ++i, n /= 10) *--p = static_cast<char>('0' + n % 10);
    *--p = '.';
    do *--p = static_cast<char>('0' + n % 10);
    while ((n /= 10) != 0);
    if (IsNegative()) *--p = '-';
    return std::string(p, static_cast<size_t>(text + sizeof text - p));
  }
  // Decimal digits by repeated division by 10, from the top limb down.
  std::string digits;
  auto isZero = [&] { return magnitude[0] == 0 && magnitude[1] == 0 && magnitude[2] == 0; };
  while (digits.size() < 4 || !isZero()) {
    UInt128 remainder = 0;
    for (size_t i = 3; i-- > 0;) {
      const UInt128 part = (remainder << 64) | magnitude[i];
      magnitude[i] = static_cast<uint64_t>(part / 10);
      remainder = part % 10;
    }
    digits.push_back(static_cast<char>('0' + static_cast<int>(remainder)));
    if (digits.size() == 2) digits.push_back('.');
  }
  if (IsNegative()) digits.push_back('-');
  return std::string(digits.rbegin(), digits.rend());
}
