// The 6-byte real in which every real quantity of a record is held between
// steps: pieces sold, share, balance.
//
// Byte 0 is the exponent e (0 means the value 0); bytes 1 to 5 are one 40-bit
// little-endian number whose bits 0-38 are the fraction f and bit 39 the sign s.
// The value is (-1)^s * (1 + f / 2^39) * 2^(e - 129).
//   10      -> 84 00 00 00 00 20
//   33.333  -> 86 B6 F3 FD 54 05
//   0       -> 00 00 00 00 00 00
#pragma once

#include <array>
#include <cfloat>
#include <cstdint>
#include <optional>

// Every real computation runs in the 80-bit extended format; on this platform
// that is long double. Other digits would come out anywhere else.
static_assert(LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384,
              "long double must be the 80-bit extended format (64-bit mantissa)");

struct Real6 {
  std::array<uint8_t, 6> bytes{};

  // The exact value, in extended precision (always representable).
  long double Value() const;
  bool operator==(const Real6&) const = default;
};

// The six bytes as one integer, byte i in bits 8i to 8i+7. Read as four bytes
// and then two, the way a Real6 is stored and copied: a load that spans those
// two stores would have to wait for both to reach the cache.
inline uint64_t PackedBytes(const Real6& r) {
  uint32_t low;
  uint16_t high;
  __builtin_memcpy(&low, r.bytes.data(), 4);
  __builtin_memcpy(&high, r.bytes.data() + 4, 2);
  return uint64_t{low} | (uint64_t{high} << 32);
}

// The Real6 value of x: half up on the magnitude at the 40th bit, no gradual
// underflow (a magnitude under 2^-128 is 0, decided before rounding), and a
// magnitude that reaches 2^127 after rounding (the exponent byte would pass
// 255; the largest value is (2 - 2^-39) * 2^126) is refused: TryToReal6 then
// gives nothing (error 205 to the caller; the screens' ToReal6 in
// shell/runtime_error.h stops the program with it at once).
std::optional<Real6> TryToReal6(long double x);
// The same for the extended value (-1)^negative * M * 2^(b - 63), given by
// its parts (2^63 <= M < 2^64), for readers that compute them in integers:
// false when it is too large, else the value stored into `into`.
bool TryToReal6(uint64_t M, int b, bool negative, Real6& into);
