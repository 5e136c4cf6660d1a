// The number forms and the real-word reader as they were before their fast
// paths, run side by side with today's over a large seeded sample and over
// whole classes of inputs: every word the program writes must come out and
// read back the same, byte for byte and bit for bit.
#include "numbers/number_forms.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "numbers/real6.h"

// --- the reference: the earlier code, unchanged -------------------------------

namespace reference {

namespace detail {

// --- powers of ten ----------------------------------------------------------

// 10^0 to 10^7, exact.
constexpr std::array<long double, 8> kSmallPowers = {1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L};
// The extended values of 10^(8 * 2^i), i = 0 to 9 (10^8 and 10^16 are exact).
constexpr std::array<long double, 10> kLargePowers = {1e8L,   1e16L,  1e32L,   1e64L,   1e128L,
                                                      1e256L, 1e512L, 1e1024L, 1e2048L, 1e4096L};

// 10^p for p >= 0: the exact 10^(p mod 8) times the large powers that the bits
// of p div 8 select, smallest first, each product rounded to extended.
// Exact up to 10^27; infinite once it leaves the extended range.
long double PowerOfTen(int64_t p) {
  long double r = kSmallPowers[static_cast<size_t>(p & 7)];
  uint64_t bits = static_cast<uint64_t>(p) >> 3;
  for (size_t i = 0; bits != 0; ++i, bits >>= 1) {
    if (i >= kLargePowers.size()) return std::numeric_limits<long double>::infinity();
    if (bits & 1) r *= kLargePowers[i];
  }
  return r;
}

// x * 10^p: 10^p is a multiplier for p >= 0 and 10^-p a divisor for p < 0.
long double ScaleByPowerOfTen(long double x, int64_t p) {
  return p >= 0 ? x * PowerOfTen(p) : x / PowerOfTen(-p);
}

// --- significant digits -------------------------------------------------------

constexpr int kDigits = 18;

struct Expansion {
  std::array<uint8_t, kDigits> d{};  // d1 ... d18; all 0 for the value 0
  int E = 0;                          // decimal exponent: |x| ~ d1.d2...d18 * 10^E
};

long double ScaledToInteger(long double a, int E) {
  const int64_t p = kDigits - 1 - E;
  long double y = ScaleByPowerOfTen(a, p);
  if (std::isinf(y)) {
    // Only for magnitudes near the bottom of the extended range, where 10^p
    // itself overflows: scale in two steps instead.
    y = ScaleByPowerOfTen(ScaleByPowerOfTen(a, p - 4096), 4096);
  }
  return std::rint(y);  // to nearest, ties to even
}

// The 18-digit decimal expansion of a finite magnitude a >= 0.
Expansion Expand(long double a) {
  Expansion ex;
  if (a == 0.0L) return ex;
  int exponent = 0;
  (void)std::frexp(a, &exponent);
  const int b = exponent - 1;  // a = 1.m * 2^b
  // floor(b * 19728 / 65536): the decimal exponent or one less.
  ex.E = (b * 19728) >> 16;  // an arithmetic shift: the floor also for b < 0
  long double y = ScaledToInteger(a, ex.E);
  if (y < 1e17L) {
    // Below 2^-680 the estimate can be one too large; take the one below.
    --ex.E;
    y = ScaledToInteger(a, ex.E);
  }
  if (y >= 1e18L) {
    y = std::rint(y / 10.0L);
    ++ex.E;
  }
  uint64_t v = static_cast<uint64_t>(y);
  for (int i = kDigits - 1; i >= 0; --i) {
    ex.d[static_cast<size_t>(i)] = static_cast<uint8_t>(v % 10);
    v /= 10;
  }
  return ex;
}

// Keeps k significant digits (1 <= k), half away from zero on the expansion;
// every later position becomes 0.
void KeepDigits(Expansion& ex, int k) {
  if (k >= kDigits) return;
  const bool up = ex.d[static_cast<size_t>(k)] >= 5;
  for (size_t i = static_cast<size_t>(k); i < ex.d.size(); ++i) ex.d[i] = 0;
  if (!up) return;
  for (int i = k - 1; i >= 0; --i) {
    uint8_t& digit = ex.d[static_cast<size_t>(i)];
    if (digit < 9) {
      ++digit;
      return;
    }
    digit = 0;
  }
  // The carry passed d1: 1 followed by zeros, one decade up.
  ex.d[0] = 1;
  ++ex.E;
}

// Significant digit i (1-based); 0 outside d1 ... d18.
char DigitAt(const Expansion& ex, int i) {
  if (i < 1 || i > kDigits) return '0';
  return static_cast<char>('0' + ex.d[static_cast<size_t>(i - 1)]);
}

// sign place, d1, ".", d2 ... dk, "E", sign, four exponent digits.
std::string ExponentLayout(bool negative, const Expansion& ex, int k) {
  std::string s;
  s.reserve(static_cast<size_t>(k) + 8);
  s += negative ? '-' : ' ';
  s += DigitAt(ex, 1);
  s += '.';
  for (int i = 2; i <= k; ++i) s += DigitAt(ex, i);
  s += 'E';
  s += ex.E < 0 ? '-' : '+';
  int e = ex.E < 0 ? -ex.E : ex.E;
  char exp[4];
  for (int i = 3; i >= 0; --i) {
    exp[i] = static_cast<char>('0' + e % 10);
    e /= 10;
  }
  s.append(exp, 4);
  return s;
}

// Values outside the extended range are never written by the program; they
// get a short word instead of digits.
std::optional<std::string> NonFiniteText(long double x) {
  if (std::isnan(x)) return std::string("NAN");
  if (std::isinf(x)) return std::string(x < 0 ? "-INF" : "INF");
  return std::nullopt;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace detail
using namespace detail;

std::string IntegerForm(int64_t n) {
  // The magnitude as unsigned, so that the most negative value has one too.
  uint64_t m = n < 0 ? uint64_t{0} - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  char text[24];
  size_t at = sizeof text;
  do {
    text[--at] = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m != 0);
  if (n < 0) text[--at] = '-';
  return std::string(text + at, sizeof text - at);
}

std::string ExponentForm(long double x) {
  if (auto text = NonFiniteText(x)) return *text;
  Expansion ex = Expand(std::fabs(x));
  KeepDigits(ex, 15);
  return ExponentLayout(x < 0.0L, ex, 15);
}

std::string FixedForm(long double x, int decimals) {
  if (auto text = NonFiniteText(x)) return *text;
  const int n = decimals < 0 ? 0 : decimals > 18 ? 18 : decimals;
  const bool negative = x < 0.0L;
  Expansion ex = Expand(std::fabs(x));
  if (ex.E >= 36) return ExponentLayout(negative, ex, kDigits);

  const int k = n + ex.E + 1;
  if (k < 0) {
    ex.d = {};
  } else if (k == 0) {
    const bool up = ex.d[0] >= 5;
    ex.d = {};
    if (up) {
      ex.d[0] = 1;
      ++ex.E;
    }
  } else {
    KeepDigits(ex, k);
  }

  std::string s;
  if (negative) s += '-';
  if (ex.E < 0) {
    s += '0';
  } else {
    for (int i = 1; i <= ex.E + 1; ++i) s += DigitAt(ex, i);
  }
  if (n > 0) {
    s += '.';
    for (int j = 1; j <= n; ++j) s += DigitAt(ex, ex.E + 1 + j);
  }
  return s;
}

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

std::optional<long double> ParseRealWord(std::string_view word) {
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

int32_t RoundedToInt32(long double x) {
  if (std::isnan(x)) return 0;
  const long double r = std::rint(x);  // ties to even
  if (r >= 2147483647.0L) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0L) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

int32_t TruncatedToInt32(long double x) {
  if (std::isnan(x)) return 0;
  const long double t = std::trunc(x);
  if (t >= 2147483647.0L) return std::numeric_limits<int32_t>::max();
  if (t <= -2147483648.0L) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(t);
}

std::string IntegerText(int32_t n) { return IntegerForm(n); }

// The Real6 conversions through the format's arithmetic (frexp, ldexp).
namespace real6 {
constexpr uint64_t kHidden = uint64_t{1} << 39;
constexpr uint64_t kFraction = kHidden - 1;
constexpr uint64_t kSign = uint64_t{1} << 39;

uint64_t Low40(const Real6& r) {
  uint64_t v = 0;
  for (int i = 5; i >= 1; --i) v = (v << 8) | r.bytes[static_cast<size_t>(i)];
  return v;
}

long double Value(const Real6& r) {
  if (r.bytes[0] == 0) return 0.0L;
  const uint64_t low = Low40(r);
  const long double magnitude =
      std::ldexp(static_cast<long double>(kHidden | (low & kFraction)), int{r.bytes[0]} - 129 - 39);
  return (low & kSign) ? -magnitude : magnitude;
}

std::optional<Real6> TryToReal6(long double x) {
  if (std::isnan(x) || std::isinf(x)) return std::nullopt;
  if (x == 0.0L) return Real6{};
  int exponent = 0;
  const long double m = std::frexp(std::fabs(x), &exponent);
  const int b = exponent - 1;
  const uint64_t M = static_cast<uint64_t>(std::ldexp(m, 64));
  int e = b + 129;
  if (e <= 0) return Real6{};
  if (e >= 256) return std::nullopt;
  uint64_t kept = M >> 24;
  if ((M >> 23) & 1) ++kept;
  if (kept == (uint64_t{1} << 40)) {
    kept = kHidden;
    ++e;
    if (e >= 256) return std::nullopt;
  }
  uint64_t low = kept & kFraction;
  if (x < 0.0L) low |= kSign;
  Real6 r;
  r.bytes[0] = static_cast<uint8_t>(e);
  for (size_t i = 1; i <= 5; ++i) {
    r.bytes[i] = static_cast<uint8_t>(low & 0xFF);
    low >>= 8;
  }
  return r;
}
}  // namespace real6
}  // namespace reference

// --- side by side ---------------------------------------------------------------

namespace {

// The same value bit for bit (the 80 bits of the extended format).
bool SameBits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

::testing::AssertionResult SameReading(std::string_view word) {
  const std::optional<long double> now = ParseRealWord(word), before = reference::ParseRealWord(word);
  if (now.has_value() != before.has_value())
    return ::testing::AssertionFailure() << "\"" << word << "\" accepted by only one reader";
  if (now && !SameBits(*now, *before)) return ::testing::AssertionFailure() << "\"" << word << "\" reads differently";
  // Read straight into a Real6: what storing the earlier reader's value gives.
  Real6 stored;
  const Real6Reading outcome = ParseRealWordToReal6(word, stored);
  const std::optional<Real6> storedBefore = before ? reference::real6::TryToReal6(*before) : std::nullopt;
  const Real6Reading outcomeBefore = !before         ? Real6Reading::Refused
                                     : !storedBefore ? Real6Reading::TooLarge
                                                     : Real6Reading::Read;
  if (outcome != outcomeBefore)
    return ::testing::AssertionFailure() << "\"" << word << "\" stored with another outcome";
  if (storedBefore && stored != *storedBefore)
    return ::testing::AssertionFailure() << "\"" << word << "\" stored differently";
  // Through a memo: read, then kept, and read or kept again after another word.
  static ShareMemo memo;
  for (std::string_view again : {word, word, std::string_view("1.5"), word}) {
    Real6 kept;
    const Real6Reading outcomeKept = memo.ParseRealWordToReal6(again, kept);
    if (again == word && (outcomeKept != outcome || kept != stored))
      return ::testing::AssertionFailure() << "\"" << word << "\" read differently through the memo";
  }
  return ::testing::AssertionSuccess();
}

// Every form of x, written by both and read back by both readers.
void ExpectSameForms(long double x) {
  ASSERT_EQ(RoundedToInt32(x), reference::RoundedToInt32(x)) << static_cast<double>(x);
  ASSERT_EQ(TruncatedToInt32(x), reference::TruncatedToInt32(x)) << static_cast<double>(x);
  const std::string exponent = ExponentForm(x);
  ASSERT_EQ(exponent, reference::ExponentForm(x)) << static_cast<double>(x);
  char buffer[FormBufferSize];
  ASSERT_EQ(std::string(buffer, ExponentChars(x, buffer)), exponent);
  ASSERT_TRUE(SameReading(exponent.substr(exponent[0] == ' ' ? 1 : 0)));
  for (int decimals : {0, 1, 3, 7, 18}) {
    const std::string fixed = FixedForm(x, decimals);
    ASSERT_EQ(fixed, reference::FixedForm(x, decimals)) << static_cast<double>(x) << " with " << decimals;
    ASSERT_EQ(std::string(buffer, FixedChars(x, decimals, buffer)), fixed);
    ASSERT_TRUE(SameReading(fixed));
  }
}

// A stored value's exponent and fixed forms, made from its bytes, against the
// earlier code's for its value.
void ExpectSameStoredForm(const Real6& r) {
  char buffer[FormBufferSize];
  const std::string expected = reference::ExponentForm(r.Value());
  ASSERT_EQ(std::string(buffer, ExponentChars(r, buffer)), expected);
  // Through a memo, made and then kept, with another value in between
  // (which may take its place), and made or kept again.
  static ShareMemo memo;
  Real6 other = r;
  other.bytes[1] ^= 1;
  const std::string expectedOther = reference::ExponentForm(other.Value());
  for (const Real6& again : {r, r, other, r})
    ASSERT_EQ(std::string(buffer, memo.ExponentChars(again, buffer)), again == r ? expected : expectedOther);
  for (int decimals : {0, 3, 18})
    ASSERT_EQ(std::string(buffer, FixedChars(r, decimals, buffer)), reference::FixedForm(r.Value(), decimals))
        << static_cast<double>(r.Value()) << " with " << decimals;
}

long double FromBits(uint64_t mantissa, uint16_t signAndExponent) {
  long double x = 0;
  std::memcpy(&x, &mantissa, 8);
  std::memcpy(reinterpret_cast<char*>(&x) + 8, &signAndExponent, 2);
  return x;
}

::testing::AssertionResult SameReal6(long double x) {
  const std::optional<Real6> now = TryToReal6(x), before = reference::real6::TryToReal6(x);
  if (now != before) return ::testing::AssertionFailure() << static_cast<double>(x) << " stores differently";
  if (now && !SameBits(now->Value(), reference::real6::Value(*now)))
    return ::testing::AssertionFailure() << static_cast<double>(x) << " gives back another value";
  return ::testing::AssertionSuccess();
}

TEST(Real6AgainstTheEarlierCode, SeededValuesAndTheEdgesOfTheRange) {
  std::mt19937_64 random(6);
  for (int i = 0; i < 300000; ++i) {
    // Normal values, most of them near the Real6 range and its edges; every
    // tenth a subnormal one.
    const uint64_t mantissa = i % 10 == 0 ? random() >> (random() % 64) : random() | (uint64_t{1} << 63);
    const uint16_t exponent = i % 10 == 0   ? 0
                              : i % 10 == 1 ? static_cast<uint16_t>(1 + random() % 32766)
                                            : static_cast<uint16_t>(16383 - 135 + random() % 270);
    const uint16_t sign = random() % 2 ? 0x8000 : 0;
    ASSERT_TRUE(SameReal6(FromBits(mantissa, static_cast<uint16_t>(sign | exponent))));
  }
  // Rounding at the 40th bit carried into the exponent, at the top and the
  // bottom of the range; zero of both signs, the infinities, not a number.
  for (uint16_t exponent : {uint16_t{16383 - 129}, uint16_t{16383 - 128}, uint16_t{16383 - 127}, uint16_t{16383 + 125},
                            uint16_t{16383 + 126}, uint16_t{16383 + 127}})
    for (uint64_t mantissa : {~uint64_t{0}, ~uint64_t{0} << 23, ~uint64_t{0} << 24, uint64_t{1} << 63,
                              (uint64_t{1} << 63) | (uint64_t{1} << 23)})
      for (uint16_t sign : {uint16_t{0}, uint16_t{0x8000}})
        ASSERT_TRUE(SameReal6(FromBits(mantissa, static_cast<uint16_t>(sign | exponent))));
  for (long double x : {0.0L, -0.0L, std::numeric_limits<long double>::infinity(),
                        -std::numeric_limits<long double>::infinity(), std::numeric_limits<long double>::quiet_NaN()})
    ASSERT_TRUE(SameReal6(x));
  // Every exponent byte with seeded fractions, back to the extended value.
  for (int e = 0; e < 256; ++e)
    for (int i = 0; i < 200; ++i) {
      Real6 r;
      uint64_t bits = random();
      for (auto& b : r.bytes) {
        b = static_cast<uint8_t>(bits);
        bits >>= 8;
      }
      r.bytes[0] = static_cast<uint8_t>(e);
      ASSERT_TRUE(SameBits(r.Value(), reference::real6::Value(r))) << e;
    }
}

TEST(NumberFormsAgainstTheEarlierCode, EveryStoredValueOfASeededSample) {
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 200000; ++i) {
    Real6 r;
    uint64_t bits = random();
    for (auto& b : r.bytes) {
      b = static_cast<uint8_t>(bits);
      bits >>= 8;
    }
    // Mostly the magnitudes of shares and balances, the rest anywhere.
    if (i % 4 != 0) r.bytes[0] = static_cast<uint8_t>(120 + random() % 50);
    ExpectSameForms(r.Value());
    ExpectSameStoredForm(r);
  }
}

TEST(NumberFormsAgainstTheEarlierCode, EveryExponentOfTheStoredValues) {
  // The forms of the values of at most 40 significant bits are made in whole
  // numbers: every exponent byte, with the fractions where rounding carries,
  // seeded ones, and seeded ones ending in every count of zero bits (where the
  // roundings to the extended mantissa and to a whole number meet their ties).
  std::mt19937_64 random(40);
  for (int e = 1; e < 256; ++e)
    for (int i = 0; i < 200; ++i) {
      Real6 r;
      uint64_t bits = i == 0 ? 0 : i == 1 ? ~uint64_t{0} : random();
      if (i >= 120) bits = (bits & ~uint64_t{0xFFFFFFFFFF00}) | ((random() | 1) << (8 + (i - 120) % 40) & 0xFFFFFFFFFF00);
      for (auto& b : r.bytes) {
        b = static_cast<uint8_t>(bits);
        bits >>= 8;
      }
      r.bytes[0] = static_cast<uint8_t>(e);
      ExpectSameForms(r.Value());
      ExpectSameStoredForm(r);
    }
}

TEST(NumberFormsAgainstTheEarlierCode, ExtendedValuesOfASeededSample) {
  std::mt19937_64 random(19991231);
  for (int i = 0; i < 100000; ++i) {
    // A normal finite extended value: the top mantissa bit set, an exponent
    // below all ones; a tenth of them anywhere in the range, the rest near 1.
    const uint64_t mantissa = random() | (uint64_t{1} << 63);
    const uint16_t exponent = i % 10 == 0 ? static_cast<uint16_t>(1 + random() % 32765)
                                          : static_cast<uint16_t>(16383 - 80 + random() % 200);
    const uint16_t sign = random() % 2 ? 0x8000 : 0;
    ExpectSameForms(FromBits(mantissa, static_cast<uint16_t>(sign | exponent)));
  }
}

TEST(NumberFormsAgainstTheEarlierCode, WholeClassesOfValues) {
  // Every whole number to 200,000 and every thousandth to 200, both signs:
  // the pieces sold, prices and balances the program writes in fixed form.
  for (int64_t n = 0; n <= 200000; ++n) {
    ExpectSameForms(static_cast<long double>(n));
    ExpectSameForms(-static_cast<long double>(n));
    ExpectSameForms(static_cast<long double>(n) / 1000.0L);
    if (n % 7 == 0)  // and as stored values, made from their bytes
      for (long double x : {static_cast<long double>(n), -static_cast<long double>(n), n / 1000.0L})
        ExpectSameStoredForm(*TryToReal6(x));
  }
  // Stored whole numbers up to where a Real6 holds every one, and beyond.
  for (int shift = 0; shift < 90; ++shift)
    for (uint64_t m : {uint64_t{1} << 39, (uint64_t{1} << 40) - 1, uint64_t{0xABCDEF1234}})
      ExpectSameStoredForm(*TryToReal6(std::ldexp(static_cast<long double>(m), shift - 39)));
  // The halves and the neighbours of powers of ten, where rounding turns.
  for (int e = -40; e <= 40; ++e) {
    const long double p = reference::detail::ScaleByPowerOfTen(1.0L, e);
    for (long double x : {p, std::nextafter(p, 0.0L), std::nextafter(p, 2 * p), p * 0.5L, p * 9.5L, p * 2.5L})
      ExpectSameForms(x);
  }
  // The edges of the 32-bit conversions, and the halves around them.
  for (long double edge : {0.0L, 1.0L, 2147483646.0L, 2147483647.0L, 2147483648.0L, 4294967296.0L})
    for (long double x : {edge, edge + 0.5L, edge - 0.5L, std::nextafter(edge + 0.5L, 0.0L),
                          std::nextafter(edge + 0.5L, 1e10L)}) {
      ExpectSameForms(x);
      ExpectSameForms(-x);
    }
  // The edges of the extended range.
  for (long double x : {std::numeric_limits<long double>::max(), std::numeric_limits<long double>::min(),
                        std::numeric_limits<long double>::denorm_min(), std::numeric_limits<long double>::infinity(),
                        -std::numeric_limits<long double>::infinity(), std::numeric_limits<long double>::quiet_NaN()})
    ExpectSameForms(x);
}

TEST(NumberFormsAgainstTheEarlierCode, EveryExponentWordOfASeededSample) {
  // 15 significant digits with every exponent the reader accepts and a few
  // beyond, as the program writes them, and with some of its parts changed.
  std::mt19937_64 random(4998);
  char word[32];
  for (int e = -5010; e <= 5010; ++e) {
    for (int i = 0; i < 20; ++i) {
      const uint64_t digits = random() % 1000000000000000ull;
      std::snprintf(word, sizeof word, "%s%llu.%014lluE%c%04d", random() % 2 ? "-" : "",
                    static_cast<unsigned long long>(digits / 100000000000000ull),
                    static_cast<unsigned long long>(digits % 100000000000000ull), e < 0 ? '-' : '+', e < 0 ? -e : e);
      ASSERT_TRUE(SameReading(word));
      word[random() % std::strlen(word)] = "0123456789.+-eE$ x"[random() % 18];
      ASSERT_TRUE(SameReading(word));
    }
  }
}

TEST(NumberFormsAgainstTheEarlierCode, RandomWords) {
  std::mt19937_64 random(1234567);
  const std::string_view alphabet = "0123456789000.+-eE$aF";
  for (int i = 0; i < 500000; ++i) {
    std::string word(1 + random() % 26, ' ');
    for (char& c : word) c = alphabet[random() % alphabet.size()];
    ASSERT_TRUE(SameReading(word));
  }
}

}  // namespace
