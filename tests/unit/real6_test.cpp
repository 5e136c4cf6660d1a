/*
 * Checks the conversion between long double and the six stored bytes of a Real6, in both
 * directions. The cases build on one layout: byte 0 is the exponent with a bias of 129, the top
 * bit of byte 5 is the sign, and the other 39 bits are the mantissa without its leading 1. Fixed
 * byte patterns come first, then rounding, the two ends of the range and the runtime error. A
 * random round trip at the end ties both directions together.
 */
#include "numbers/real6.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "console/ending.h"
#include "shell/runtime_error.h"

namespace {

using Bytes = std::array<uint8_t, 6>;

std::string Hex(const Bytes& b) {
  std::string s;
  // Two hex digits, the space and the terminating NUL fill these four characters exactly.
  char part[4];
  for (uint8_t v : b) {
    std::snprintf(part, sizeof part, "%02X ", v);
    s += part;
  }
  return s;
}

long double Pow2(int n) { return std::ldexp(1.0L, n); }

long double ValueOf(const Bytes& b) { return Real6{b}.Value(); }

constexpr Bytes kZero = {0, 0, 0, 0, 0, 0};
// The exponent is 255 - 129 = 126, the sign bit is clear and all 39 mantissa bits are set, which
// gives (2 - 2^-39) * 2^126.
constexpr Bytes kLargest = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
constexpr Bytes kSmallest = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00};

// For example 10 = 1.25 * 2^3: the exponent byte is 129 + 3 = 0x84, and the fraction 0.25 is bit
// 0x20 of the last byte. Negative zero must come out as six zero bytes, so its sign is lost.
TEST(Real6, StoredBytes) {
  struct Case {
    long double x;
    Bytes bytes;
  } cases[] = {
      {10.0L, {0x84, 0x00, 0x00, 0x00, 0x00, 0x20}},
      {33.333L, {0x86, 0xB6, 0xF3, 0xFD, 0x54, 0x05}},
      {0.0L, kZero},
      {-0.0L, kZero},
      {1.0L, {0x81, 0, 0, 0, 0, 0}},
      {-1.0L, {0x81, 0, 0, 0, 0, 0x80}},
      {-5.0L, {0x83, 0, 0, 0, 0, 0xA0}},
      {0.5L, {0x80, 0, 0, 0, 0, 0}},
      {25.0L, {0x85, 0, 0, 0, 0, 0x48}},
      {(2.0L - Pow2(-39)) * Pow2(126), kLargest},
      {Pow2(-128), kSmallest},
  };
  for (const Case& c : cases) {
    std::optional<Real6> r = TryToReal6(c.x);
    ASSERT_TRUE(r) << static_cast<double>(c.x);
    EXPECT_EQ(Hex(r->bytes), Hex(c.bytes)) << static_cast<double>(c.x);
    EXPECT_EQ(Hex(ToReal6(c.x).bytes), Hex(c.bytes));
  }
}

TEST(Real6, ValueOfBytes) {
  EXPECT_EQ(ValueOf({0x84, 0, 0, 0, 0, 0x20}), 10.0L);
  EXPECT_EQ(ValueOf(kLargest), (2.0L - Pow2(-39)) * Pow2(126));
  EXPECT_EQ(ValueOf(kSmallest), Pow2(-128));
  EXPECT_EQ(ValueOf({0x81, 0, 0, 0, 0, 0x80}), -1.0L);
  // Exponent byte 0 is the value 0 whatever the other bytes hold.
  EXPECT_EQ(ValueOf({0x00, 0x12, 0x34, 0x56, 0x78, 0x9A}), 0.0L);
  // Negative zero compares equal to 0.0L, so only the sign bit shows that a set sign in the bytes
  // is ignored too.
  EXPECT_FALSE(std::signbit(ValueOf({0x00, 0, 0, 0, 0, 0x80})));
}

// The cases with 2^-63 need a long double with a 64-bit mantissa; in a narrower one that term
// would vanish and the value would become the tie itself.
TEST(Real6, RoundsHalfUpOnTheMagnitudeAtTheFirstDroppedBit) {
  const long double ulp = Pow2(-39);  // one unit of the kept mantissa at 1
  struct Case {
    long double x, stored;
  } cases[] = {
      {1.0L + ulp / 2, 1.0L + ulp},                       // a tie goes up, not to even
      {1.0L + ulp + ulp / 2, 1.0L + 2 * ulp},             // a tie from an odd mantissa also up
      {1.0L + ulp / 2 - Pow2(-63), 1.0L},                 // just under the tie: dropped
      {1.0L + ulp - Pow2(-63), 1.0L + ulp},               // first dropped bit set
      {-(1.0L + ulp / 2), -(1.0L + ulp)},                 // the magnitude, whatever the sign
      {2.0L - ulp / 4, 2.0L},                             // the carry makes the next power of two
      {-(2.0L - ulp / 4), -2.0L},
  };
  for (const Case& c : cases) {
    std::optional<Real6> r = TryToReal6(c.x);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Value(), c.stored) << static_cast<double>(c.x);
  }
  // All kept bits of 2 - ulp/4 are ones, so rounding up clears the mantissa and moves the exponent
  // byte from 0x81 to 0x82.
  constexpr Bytes two = {0x82, 0, 0, 0, 0, 0};
  EXPECT_EQ(Hex(TryToReal6(2.0L - ulp / 4)->bytes), Hex(two));
}

TEST(Real6, UnderflowIsZeroDecidedBeforeRounding) {
  const long double justUnder = std::nextafter(Pow2(-128), 0.0L);  // rounding would give 2^-128
  const long double cases[] = {justUnder, -justUnder, Pow2(-129), 1e-40L, -1e-300L,
                               std::numeric_limits<long double>::denorm_min()};
  for (long double x : cases) {
    std::optional<Real6> r = TryToReal6(x);
    ASSERT_TRUE(r) << static_cast<double>(x);
    EXPECT_EQ(Hex(r->bytes), Hex(kZero)) << static_cast<double>(x);
  }
  // The limit itself is still stored, and with its sign; only magnitudes below 2^-128 become zero.
  constexpr Bytes minusSmallest = {0x01, 0, 0, 0, 0, 0x80};
  EXPECT_EQ(Hex(TryToReal6(-Pow2(-128))->bytes), Hex(minusSmallest));
}

TEST(Real6, RefusesMagnitudesBeyondTheLargest) {
  // One unit of the mantissa is 2^(126-39) = 2^87 here, so the tie lies 2^86 above this value.
  const long double largest = (2.0L - Pow2(-39)) * Pow2(126);
  const long double refused[] = {
      Pow2(127),
      -Pow2(127),
      largest + Pow2(126 - 40),  // the tie above the largest rounds up to 2^127
      1e39L,
      std::numeric_limits<long double>::max(),
      std::numeric_limits<long double>::infinity(),
      -std::numeric_limits<long double>::infinity(),
      std::numeric_limits<long double>::quiet_NaN(),
  };
  for (long double x : refused) EXPECT_FALSE(TryToReal6(x)) << static_cast<double>(x);
  // Just under the tie the largest value is kept.
  std::optional<Real6> r = TryToReal6(std::nextafter(largest + Pow2(126 - 40), 0.0L));
  ASSERT_TRUE(r);
  EXPECT_EQ(Hex(r->bytes), Hex(kLargest));
}

TEST(Real6, ToReal6EndsTheProgramWithError205) {
  try {
    ToReal6(1e39L);
    FAIL() << "ToReal6 returned";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 205);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix;
    // the next check fixes the length without fixing the address digits.
    EXPECT_EQ(e.output.rfind("Runtime error 205 at ", 0), 0u) << e.output;
    EXPECT_EQ(e.output.size(), std::string("Runtime error 205 at XXXX:XXXX.\r\n").size()) << e.output;
  }
}

TEST(Real6, EveryStoredValueStoresAsItself) {
  std::mt19937_64 random(20250305);
  for (int i = 0; i < 100000; ++i) {
    uint64_t bits = random();
    Real6 r;
    // The range is 1 to 255. Exponent byte 0 is left out because such bytes all read as 0 and
    // would come back as six zero bytes, not as themselves.
    r.bytes[0] = static_cast<uint8_t>(1 + bits % 255);
    for (size_t j = 1; j < 6; ++j) r.bytes[j] = static_cast<uint8_t>(bits >> (8 * j));
    std::optional<Real6> again = TryToReal6(r.Value());
    ASSERT_TRUE(again) << Hex(r.bytes);
    ASSERT_EQ(Hex(again->bytes), Hex(r.bytes));
  }
}

}  // namespace
