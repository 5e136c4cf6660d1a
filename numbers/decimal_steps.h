// The steps the writer of the number forms and the reader of number words
// share: the powers of ten in extended precision, the exact powers in 128
// bits and their rounding, and the decimal digits. Inline, for the two
// units of numbers/ only.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace decimal_steps {

// --- powers of ten ----------------------------------------------------------

// 10^0 to 10^7, exact.
inline constexpr std::array<long double, 8> kSmallPowers = {1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L};
// The extended values of 10^(8 * 2^i), i = 0 to 9 (10^8 and 10^16 are exact).
inline constexpr std::array<long double, 10> kLargePowers = {1e8L,   1e16L,  1e32L,   1e64L,   1e128L,
                                                      1e256L, 1e512L, 1e1024L, 1e2048L, 1e4096L};

// 10^p for p >= 0: the exact 10^(p mod 8) times the large powers that the bits
// of p div 8 select, smallest first, each product rounded to extended.
// Exact up to 10^27; infinite once it leaves the extended range.
constexpr long double PowerOfTenByParts(int64_t p) {
  long double r = kSmallPowers[static_cast<size_t>(p & 7)];
  uint64_t bits = static_cast<uint64_t>(p) >> 3;
  for (size_t i = 0; bits != 0; ++i, bits >>= 1) {
    if (i >= kLargePowers.size()) return std::numeric_limits<long double>::infinity();
    if (bits & 1) r *= kLargePowers[i];
  }
  return r;
}

// The powers that records need all the time, made by the same products once,
// at compile time (each product rounded to extended, as at run time).
inline constexpr int64_t kTabledPowers = 64;
inline constexpr std::array<long double, kTabledPowers> kPowerTable = [] {
  std::array<long double, kTabledPowers> table{};
  for (int64_t p = 0; p < kTabledPowers; ++p) table[static_cast<size_t>(p)] = PowerOfTenByParts(p);
  return table;
}();

inline long double PowerOfTen(int64_t p) {
  return p < kTabledPowers ? kPowerTable[static_cast<size_t>(p)] : PowerOfTenByParts(p);
}

// x * 10^p: 10^p is a multiplier for p >= 0 and 10^-p a divisor for p < 0.
inline long double ScaleByPowerOfTen(long double x, int64_t p) {
  return p >= 0 ? x * PowerOfTen(p) : x / PowerOfTen(-p);
}

// --- exact powers in 128 bits -----------------------------------------------

__extension__ typedef unsigned __int128 U128;

inline constexpr int kExactScales = 27;  // 10^0 to 10^26 (10^26 < 2^87)
inline constexpr std::array<U128, kExactScales> kExactPowers = [] {
  std::array<U128, kExactScales> powers{};
  U128 p = 1;
  for (auto& power : powers) {
    power = p;
    p *= 10;
  }
  return powers;
}();

inline int BitLength(U128 v) {
  const auto high = static_cast<uint64_t>(v >> 64);
  if (high != 0) return 128 - __builtin_clzll(high);
  const auto low = static_cast<uint64_t>(v);
  return low == 0 ? 0 : 64 - __builtin_clzll(low);
}

// v / 2^shift rounded to nearest, ties to even (0 < shift < 128), without a
// branch on the bits dropped (they are as good as random): the part dropped
// plus one half less one, plus one more when the part kept is odd, carries
// into the part kept exactly when the rounding goes up.
inline U128 ShiftRoundedToEven(U128 v, int shift) {
  const U128 kept = v >> shift, rest = v & ((U128{1} << shift) - 1), half = U128{1} << (shift - 1);
  return kept + ((rest + (half - 1) + (kept & 1)) >> shift);
}

// The same in 64 bits (0 < shift < 64).
inline uint64_t ShiftRoundedToEven64(uint64_t v, int shift) {
  const uint64_t kept = v >> shift, rest = v & ((uint64_t{1} << shift) - 1), half = uint64_t{1} << (shift - 1);
  return kept + ((rest + (half - 1) + (kept & 1)) >> shift);
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace decimal_steps
