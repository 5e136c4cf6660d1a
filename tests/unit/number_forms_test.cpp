/*
 * Checks the conversions between numbers and their text, and from extended values to 32-bit
 * integers, mostly by tables of input and expected result run through one loop. The expected
 * strings are exact to the character, signs and leading spaces included. Values that a program
 * would hold in six bytes first pass through Real6, so their storage error shows in the expected
 * digits. Two tests draw pseudo-random inputs from a fixed seed, so a failure comes back on every
 * run; one compares two formatters, the other goes from stored value to text and back.
 */
#include "numbers/number_forms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "numbers/real6.h"
#include "shell/runtime_error.h"

namespace {

// Rounds to six bytes and widens again, so the result carries the storage error: 33.333 comes back
// as 33.3329999999842 to 15 digits.
long double Stored(long double x) { return ToReal6(x).Value(); }

TEST(IntegerForm, Digits) {
  struct Case {
    int64_t n;
    const char* text;
  } cases[] = {
      {0, "0"},
      {5, "5"},
      {-5, "-5"},
      {150, "150"},
      {65535, "65535"},
      {2147483647, "2147483647"},
      {-2147483648LL, "-2147483648"},
      {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
  };
  // The minimum of int64_t is in the table because its magnitude does not fit the type, so
  // negating it before taking digits would overflow.
  for (const Case& c : cases) EXPECT_EQ(IntegerForm(c.n), c.text) << c.n;
  EXPECT_EQ(IntegerText(0), "0");
  EXPECT_EQ(IntegerText(-5), "-5");
  EXPECT_EQ(IntegerText(std::numeric_limits<int32_t>::min()), "-2147483648");
}

TEST(ExponentForm, Characters) {
  struct Case {
    long double x;
    const char* text;
  } cases[] = {
      {25.0L, " 2.50000000000000E+0001"},
      {-5.0L, "-5.00000000000000E+0000"},
      {10.0L, " 1.00000000000000E+0001"},
      {0.0L, " 0.00000000000000E+0000"},
      {-0.0L, " 0.00000000000000E+0000"},
      {Stored(33.333L), " 3.33329999999842E+0001"},
      {Real6{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}}.Value(), " 1.70141183460314E+0038"},
      {Real6{{0x01, 0, 0, 0, 0, 0}}.Value(), " 2.93873587705572E-0039"},
      {0.001L, " 1.00000000000000E-0003"},
      {-123456.789L, "-1.23456789000000E+0005"},
      {9.9999999999999996L, " 1.00000000000000E+0001"},  // the carry passes d1
      {9.9999999999999949L, " 9.99999999999999E+0000"},  // digit 16 under 5: dropped
      {1e100L, " 1.00000000000000E+0100"},
      {1e4000L, " 1.00000000000000E+4000"},
      {1e-4000L, " 1.00000000000000E-4000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExponentForm(c.x), c.text) << c.text;
    // The width is fixed: sign or space, one digit, point, 14 decimals, E, exponent sign and four
    // exponent digits make 1+1+1+14+1+1+4 = 23.
    EXPECT_EQ(ExponentForm(c.x).size(), 23u);
  }
}

TEST(ExponentForm, ComputedBalanceStoredOnce) {
  // A share of 33.333 on 2 pieces at 150 Kc: share / 100, then times 2 * 130.
  long double share = Stored(33.333L);
  // The whole product stays in extended precision and only the result is rounded to six bytes.
  // Storing share / 100 first would add a second rounding, which could change the last digits
  // expected below.
  long double credit = share / 100.0L * 260.0L;
  EXPECT_EQ(ExponentForm(Stored(credit)), " 8.66657999999588E+0001");
}

TEST(FixedForm, Characters) {
  struct Case {
    long double x;
    int decimals;
    const char* text;
  } cases[] = {
      {25.0L, 3, "25.000"},
      {2.5L, 0, "3"},
      {-2.5L, 0, "-3"},
      {0.0006L, 3, "0.001"},
      {0.4L, 0, "0"},
      {0.5L, 0, "1"},
      {-0.4L, 0, "-0"},
      {-0.0004L, 3, "-0.000"},
      {0.0L, 0, "0"},
      {0.0L, 3, "0.000"},
      {-0.0L, 0, "0"},
      {Stored(33.333L), 3, "33.333"},
      {Stored(60.0L), 3, "60.000"},
      {Stored(9.9996L), 3, "10.000"},     // rounding carries into a new integer digit
      {999.9996L, 3, "1000.000"},
      {0.05L, 1, "0.1"},                  // k = 0 and d1 = 5
      {0.04L, 1, "0.0"},
      {0.0123L, 3, "0.012"},
      {0.00049L, 3, "0.000"},             // k < 0
      {123.456L, 0, "123"},
      {16560.0L, 0, "16560"},
      {0.5L, 18, "0.500000000000000000"},
      {1.0L / 3.0L, 18, "0.333333333333333333"},
      {2.0L / 3.0L, 18, "0.666666666666666667"},  // the 18th digit is rounded, not cut
      {123456789012345678.0L, 0, "123456789012345678"},
      {Stored(1e36L), 0, "999999999999966543000000000000000000"},
      {1e36L, 0, " 1.00000000000000000E+0036"},
      {1e37L, 0, " 1.00000000000000000E+0037"},
      {-1e37L, 3, "-1.00000000000000000E+0037"},
      {Real6{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}}.Value(), 0, " 1.70141183460314489E+0038"},
  };
  // Halves go away from zero here, 2.5 to 3 and -2.5 to -3. A negative value that rounds to
  // nothing keeps its minus, while negative zero has none. From 1e36 on, the exponent form with 17
  // decimals replaces the digits whatever the decimals asked for; the stored 1e36 lies just below
  // that limit and is still written out, with zeros after its 18th significant digit.
  for (const Case& c : cases) EXPECT_EQ(FixedForm(c.x, c.decimals), c.text) << c.text;
}

TEST(FixedForm, WholeNumbersComeOutAsTheirIntegerForm) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    const int64_t limit = 1000000000000000000LL;  // up to 18 digits
    int64_t n = static_cast<int64_t>(random() % limit);
    if (i % 2) n = -n;
    // Dividing every third number mixes in shorter ones. The divisor must be cast to signed:
    // otherwise a negative n would be converted to unsigned and give a huge quotient.
    if (i % 3 == 0) n /= static_cast<int64_t>(1 + random() % 1000000000);
    if (n == 0) continue;
    ASSERT_EQ(FixedForm(static_cast<long double>(n), 0), IntegerForm(n)) << n;
  }
}

TEST(NumberWords, WholeWords) {
  struct Case {
    const char* word;
    std::optional<int32_t> value;
  } cases[] = {
      {"+5", 5},
      {"5", 5},
      {"-5", -5},
      {"007", 7},
      {"$1F", 31},
      {"$1f", 31},
      {"-$1F", -31},
      {"$FFFFFFFF", -1},
      {"$000000000FFFFFFFF", -1},  // leading zeros are not significant bits
      {"$80000000", std::numeric_limits<int32_t>::min()},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"0000000000002147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"$100000000", std::nullopt},
      {"5.", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"-$", std::nullopt},
      {"$G", std::nullopt},
      {"12abc", std::nullopt},
      {"1e3", std::nullopt},
      {"++5", std::nullopt},
      {"5-", std::nullopt},
  };
  // Decimal words are held to the signed range, so 2147483648 is refused though -2147483648 is
  // taken. Hex words may fill all 32 bits and are read as a bit pattern, so $FFFFFFFF is -1, and
  // $100000000 needs a 33rd bit.
  for (const Case& c : cases) EXPECT_EQ(ParseWholeWord(c.word), c.value) << '"' << c.word << '"';
}

TEST(NumberWords, RealWordsAccepted) {
  struct Case {
    const char* word;
    long double value;
  } cases[] = {
      {"1e3", 1000.0L},
      {"1E+03", 1000.0L},
      {".5", 0.5L},
      {".", 0.0L},
      {"5.", 5.0L},
      {"-5", -5.0L},
      {"+25", 25.0L},
      {"0.1", 0.1L},                       // 1 / 10, rounded once
      {"33.333", 33333.0L / 1000.0L},
      {"1.5e-3", 15.0L / 10000.0L},
      {"1e27", 1e27L},                     // the powers of ten are exact this far
      {"1e-5", 1.0L / 100000.0L},
      {"10000000000000000000000", 1e22L},  // past 19 digits, added in extended
      {"1e$A", 1e10L},                     // the exponent is a whole-number word
      {"1e-4998", 0.0L},                   // very small is not refused
      {"0e4998", 0.0L},
  };
  // The comparison is exact, without tolerance. Expected fractions are therefore written as one
  // division of exact whole numbers, such as 33333 / 1000, which rounds only once.
  for (const Case& c : cases) {
    std::optional<long double> v = ParseRealWord(c.word);
    ASSERT_TRUE(v) << '"' << c.word << '"';
    EXPECT_EQ(*v, c.value) << '"' << c.word << '"';
  }
  // Zero and negative zero compare equal, so only signbit can tell that the minus survived.
  EXPECT_TRUE(std::signbit(*ParseRealWord("-0")));  // the sign is applied last
  EXPECT_EQ(Real6{}.bytes, ToReal6(*ParseRealWord("-0")).bytes);
}

TEST(NumberWords, RealWordsRefused) {
  const char* refused[] = {"33,3", "1e", "1e4999", "1e-4999", "12abc", "", "+", "-", "e5", "1e+",
                           "1.2.3", "1e5.0", "--1", "1 2", "$1F", "1e4998", "9e4932", "0x10"};
  // The exponent itself is limited: 1e-4998 is read as zero, but 1e-4999 is refused. Large values
  // fail earlier, since 9e4932 is already beyond the extended range.
  for (const char* word : refused) EXPECT_FALSE(ParseRealWord(word)) << '"' << word << '"';
}

TEST(NumberWords, RealWordsAtTheEdgesOfTheReal6Range) {
  std::optional<long double> big = ParseRealWord("1e39");
  ASSERT_TRUE(big);
  // Parsing accepts what six bytes cannot hold, and the conversion decides: 1e39 exceeds the
  // largest Real6, about 1.7e38, and is refused, whereas 1e-40 is under the smallest, about
  // 2.9e-39, and becomes zero.
  EXPECT_FALSE(TryToReal6(*big));
  std::optional<long double> small = ParseRealWord("1e-40");
  ASSERT_TRUE(small);
  EXPECT_GT(*small, 0.0L);
  EXPECT_EQ(ToReal6(*small).bytes, Real6{}.bytes);
}

// Fifteen significant digits are enough, because the 40-bit mantissa of a Real6 carries only about
// twelve.
TEST(NumberWords, ExponentFormReadsBackToTheSameReal6) {
  std::mt19937_64 random(19870613);
  for (int i = 0; i < 200000; ++i) {
    uint64_t bits = random();
    Real6 r;
    // Gives 1 to 255, leaving out the first byte of a stored zero; the other five bytes, sign bit
    // included, are arbitrary.
    r.bytes[0] = static_cast<uint8_t>(1 + bits % 255);
    for (size_t j = 1; j < 6; ++j) r.bytes[j] = static_cast<uint8_t>(bits >> (8 * j));
    const std::string text = ExponentForm(r.Value());
    // The space only holds the place of a plus sign and is dropped before parsing; a minus stays
    // as part of the word.
    std::optional<long double> back = ParseRealWord(text.front() == ' ' ? text.substr(1) : text);
    ASSERT_TRUE(back) << text;
    std::optional<Real6> again = TryToReal6(*back);
    ASSERT_TRUE(again) << text;
    ASSERT_EQ(again->bytes, r.bytes) << text;
  }
}

TEST(IntegerConversions, RoundedAndTruncated) {
  struct Case {
    long double x;
    int32_t rounded, truncated;
  } cases[] = {
      {2.5L, 2, 2},
      {3.5L, 4, 3},
      {9.5L, 10, 9},
      {-2.5L, -2, -2},
      {9.99L, 10, 9},
      {-0.5L, 0, 0},
      {-9.99L, -10, -9},
      {0.0L, 0, 0},
      {2147483647.0L, 2147483647, 2147483647},
      {2147483647.5L, 2147483647, 2147483647},
      {-2147483648.0L, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()},
      {1e10L, 2147483647, 2147483647},
      {-1e10L, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()},
  };
  for (const Case& c : cases) {
    // Halves go to the even neighbour, 2.5 to 2 and 3.5 to 4, unlike in FixedForm. Values out of
    // range stop at the nearest limit, so 2147483647.5 gives 2147483647.
    EXPECT_EQ(RoundedToInt32(c.x), c.rounded) << static_cast<double>(c.x);
    EXPECT_EQ(TruncatedToInt32(c.x), c.truncated) << static_cast<double>(c.x);
  }
}

}  // namespace
