#include "commands/haler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

__extension__ using Int128 = __int128;
__extension__ using UInt128 = unsigned __int128;

Real6 Stored(long double x) { return *TryToReal6(x); }

// The decimal text of a 128-bit integer of haler, as "-12.34".
std::string HalerText(Int128 n) {
  const bool negative = n < 0;
  UInt128 m = negative ? static_cast<UInt128>(-n) : static_cast<UInt128>(n);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  } while (m != 0);
  while (digits.size() < 3) digits.insert(digits.begin(), '0');
  digits.insert(digits.end() - 2, '.');
  return negative ? "-" + digits : digits;
}

// An independent oracle: the stored value is mantissa * 2^shift with a 40-bit
// mantissa; times 100, rounded half away from zero, in integer arithmetic.
std::string OracleText(const Real6& r) {
  if (r.bytes[0] == 0) return "0.00";
  uint64_t low = 0;
  for (int i = 5; i >= 1; --i) low = (low << 8) | r.bytes[static_cast<size_t>(i)];
  const bool negative = (low >> 39) & 1;
  const Int128 mantissa = static_cast<Int128>((low & ((uint64_t{1} << 39) - 1)) | (uint64_t{1} << 39));
  const int shift = int{r.bytes[0]} - 129 - 39;
  Int128 scaled = mantissa * 100;
  Int128 whole;
  if (shift >= 0) {
    whole = scaled << shift;
  } else if (shift < -100) {
    whole = 0;
  } else {
    const Int128 unit = static_cast<Int128>(1) << -shift;
    whole = scaled >> -shift;
    if ((scaled & (unit - 1)) * 2 >= unit) ++whole;  // half away from zero on the magnitude
  }
  return HalerText(negative ? -whole : whole);
}

TEST(Haler, RoundedFromTheStoredValue) {
  struct Case {
    long double x;
    const char* text;
  } cases[] = {
      {0, "0.00"},
      {65, "65.00"},
      {2 * 130 * (33.333L / 100), "86.67"},  // the worked example's second author
      {0.125L, "0.13"},                      // an exact tie goes away from zero
      {-0.125L, "-0.13"},
      {0.375L, "0.38"},
      {10, "10.00"},
      {-35, "-35.00"},
      {16560.7L, "16560.70"},
      {0.004L, "0.00"},
      {-0.004L, "0.00"},  // no negative zero
  };
  for (const Case& c : cases) EXPECT_EQ(Haler::Rounded(Stored(c.x)).Text(), c.text) << static_cast<double>(c.x);
}

TEST(Haler, MatchesAnIntegerOracleOverRandomStoredValues) {
  std::mt19937_64 random(20261223);
  for (int i = 0; i < 200000; ++i) {
    Real6 r;
    // Exponents from 2^-40 to 2^80: fractions of a haler up to 1e24 crowns.
    r.bytes[0] = static_cast<uint8_t>(129 - 40 + static_cast<int>(random() % 121));
    for (size_t b = 1; b < 6; ++b) r.bytes[b] = static_cast<uint8_t>(random());
    ASSERT_EQ(Haler::Rounded(r).Text(), OracleText(r)) << static_cast<double>(r.Value());
  }
}

TEST(Haler, TheLargestStoredValueExactly) {
  const Real6 largest{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}};
  // (2 - 2^-39) * 2^126 crowns, in exact integers.
  EXPECT_EQ(Haler::Rounded(largest).Text(), "170141183460314489226776631181521715200.00");
  const Haler h = Haler::Rounded(largest);
  EXPECT_EQ((h + h - h).Text(), h.Text());
  EXPECT_EQ((-h).Text(), "-" + h.Text());
  EXPECT_TRUE((h - h).IsZero());
  EXPECT_TRUE((-h).IsNegative());
}

TEST(Haler, CrownsUnitsAndSums) {
  EXPECT_EQ(Haler::Crowns(-5).Text(), "-5.00");
  EXPECT_EQ(Haler::Units(5).Text(), "0.05");
  EXPECT_EQ(Haler::Units(-5).Text(), "-0.05");
  EXPECT_EQ(Haler::Crowns(INT64_MAX).Text(), "9223372036854775807.00");
  EXPECT_EQ((Haler::Crowns(INT64_MIN) - Haler::Units(1)).Text(), "-9223372036854775808.01");
  // Carries across every limb and back.
  Haler sum;
  for (int i = 0; i < 1000; ++i) sum += Haler::Crowns(INT64_MAX);
  for (int i = 0; i < 1000; ++i) sum -= Haler::Crowns(INT64_MAX);
  EXPECT_TRUE(sum.IsZero());
  EXPECT_EQ((Haler::Units(1) - Haler::Units(3)).Text(), "-0.02");
}

}  // namespace
