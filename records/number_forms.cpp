#include "records/number_forms.h"

#include <array>
#include <cmath>
#include <limits>

namespace {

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

}  // namespace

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
