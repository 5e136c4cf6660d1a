#include "numbers/number_forms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "numbers/decimal_steps.h"

using namespace decimal_steps;

namespace {

// --- digits -----------------------------------------------------------------

// "00" to "99", so that digits come two for one division.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The eight digits of v < 10^8 as the eight bytes of one integer, the first
// in the lowest byte, all at once: the two halves of four digits side by side
// in one integer, then divided by 100 and by 10 in every lane together (the
// multiply-and-shift steps are exact in these ranges).
uint64_t EightDigitWord(uint32_t v) {
  const uint64_t x = uint64_t{v / 10000} | (uint64_t{v % 10000} << 32);
  const uint64_t hundreds = ((x * 5243) >> 19) & 0x0000007F0000007Fu;  // x / 100 in each lane
  const uint64_t pairs = hundreds | ((x - hundreds * 100) << 16);       // two digits in each 16 bits
  const uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Fu;   // pairs / 10 in each lane
  const uint64_t digits = tens | ((pairs - tens * 10) << 8);
  return digits + 0x3030303030303030u;
}

// The same digits written out, the first at out[0].
void EightDigitChars(uint32_t v, char* out) {
  const uint64_t text = EightDigitWord(v);
  std::memcpy(out, &text, 8);
}

// The count digits of v (which has at most that many), leading zeros included.
void FixedDigits(uint64_t v, char* out, int count) {
  if (count > 16) {
    FixedDigits(v / 10000000000000000u, out, count - 16);
    FixedDigits(v % 10000000000000000u, out + count - 16, 16);
    return;
  }
  char text[16];
  if (count <= 8) {
    EightDigitChars(static_cast<uint32_t>(v), text);
    std::memcpy(out, text + 8 - count, static_cast<size_t>(count));
    return;
  }
  EightDigitChars(static_cast<uint32_t>(v / 100000000), text);
  EightDigitChars(static_cast<uint32_t>(v % 100000000), text + 8);
  std::memcpy(out, text + 16 - count, static_cast<size_t>(count));
}

// The decimal digits of v without leading zeros; their count.
size_t UnsignedChars(uint64_t v, char* out) {
  char text[20];
  size_t at = sizeof text;
  while (v >= 100) {
    const size_t r = static_cast<size_t>(v % 100) * 2;
    v /= 100;
    text[--at] = kDigitPairs[r + 1];
    text[--at] = kDigitPairs[r];
  }
  if (v >= 10) {
    text[--at] = kDigitPairs[v * 2 + 1];
    text[--at] = kDigitPairs[v * 2];
  } else {
    text[--at] = static_cast<char>('0' + v);
  }
  const size_t n = sizeof text - at;
  std::memcpy(out, text + at, n);
  return n;
}

// --- significant digits -------------------------------------------------------

constexpr int kDigits = 18;
constexpr uint64_t kTenTo15 = 1000000000000000u;

// The 18 significant digits of a magnitude as one integer: |x| ~ v * 10^(E - 17),
// 10^17 <= v < 10^18 (v is 0 for the value 0).
struct Expansion {
  uint64_t v = 0;
  int E = 0;  // decimal exponent: |x| ~ d1.d2...d18 * 10^E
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

// --- the same steps in integers ---------------------------------------------
//
// For a magnitude of at most 40 significant bits (every Real6 value) and a
// scale 10^p with 0 <= p <= 26, the steps of ScaledToInteger can be taken in
// integers with the very same result: 10^p is exact in the table, so the
// product a * 10^p rounded to the 64-bit mantissa (to nearest, ties to even)
// and then to a whole number (ties to even) is computed from the exact
// product, which fits 128 bits.

// The exact powers in two halves, for a product of at most two 64-bit
// multiplications.
constexpr std::array<uint64_t, kExactScales> kExactPowersLow = [] {
  std::array<uint64_t, kExactScales> halves{};
  for (size_t p = 0; p < halves.size(); ++p) halves[p] = static_cast<uint64_t>(kExactPowers[p]);
  return halves;
}();
constexpr std::array<uint64_t, kExactScales> kExactPowersHigh = [] {
  std::array<uint64_t, kExactScales> halves{};
  for (size_t p = 0; p < halves.size(); ++p) halves[p] = static_cast<uint64_t>(kExactPowers[p] >> 64);
  return halves;
}();

// rint(m * 2^e2 * 10^p rounded to 64 bits), m < 2^40, 0 <= p < kExactScales;
// false when the whole number would not fit 64 bits.
[[gnu::always_inline]] inline bool ScaledToIntegerExactly(uint64_t m, int e2, int p, uint64_t& y) {
  // The high half of 10^26 is under 2^23, so m times it fits 64 bits.
  const U128 product = U128{m} * kExactPowersLow[static_cast<size_t>(p)] +
                       (U128{m * kExactPowersHigh[static_cast<size_t>(p)]} << 64);
  const auto high = static_cast<uint64_t>(product >> 64), low = static_cast<uint64_t>(product);
  uint64_t mantissa = low;
  if (high != 0) {  // rounded to the 64-bit mantissa: 1 to 43 bits dropped (the product is under 2^107)
    const int drop = 64 - __builtin_clzll(high);
    const uint64_t kept = (low >> drop) | (high << (64 - drop));
    const uint64_t rest = low & ((uint64_t{1} << drop) - 1), half = uint64_t{1} << (drop - 1);
    mantissa = kept + ((rest + (half - 1) + (kept & 1)) >> drop);  // as in ShiftRoundedToEven
    const bool carried = mantissa == 0;  // into a new bit: 2^64, which halved is 2^63
    mantissa |= uint64_t{carried} << 63;
    e2 += drop + carried;
  }
  if (e2 >= 0) {
    if (64 - __builtin_clzll(mantissa) + e2 > 64) return false;
    y = mantissa << e2;
    return true;
  }
  if (-e2 >= 64) return false;  // under one: not a whole number of 18 digits
  y = ShiftRoundedToEven64(mantissa, -e2);
  return true;
}

// Expand for a magnitude given by its extended mantissa M and biased
// exponent: false (and the steps in extended taken instead) unless M has at
// most 40 significant bits and the scale is one of the exact ones.
[[gnu::always_inline]] inline bool ExpandExactly(uint64_t M, int biased, Expansion& ex) {
  if ((M >> 63) == 0 || (M & 0xFFFFFF) != 0) return false;
  const uint64_t m = M >> 24;          // a = m * 2^(b - 39)
  const int b = biased - 16383;
  const int E = (b * 19728) >> 16;     // as in Expand
  const int p = kDigits - 1 - E;
  if (p < 0 || p >= kExactScales) return false;
  uint64_t y = 0;
  if (!ScaledToIntegerExactly(m, b - 39, p, y)) return false;
  if (y < 100000000000000000u) return false;  // the estimate one too large: the steps in extended
  // From 10^18 on, rint(y / 10): y / 10 has at least four bits after the
  // point in the 64-bit mantissa, so it rounds to a tenth's side of one half
  // exactly as the tenth itself does, and a remainder of 5 is the tie. Both
  // are computed and one is chosen: which one is as good as random.
  const uint64_t q = y / 10, r = y - q * 10;
  const uint64_t tenth = q + ((r > 5) | ((r == 5) & (q & 1)));
  const bool tooLong = y >= 1000000000000000000u;
  ex.v = tooLong ? tenth : y;
  ex.E = E + tooLong;
  return true;
}

// The expansion of |x| and the sign of x, from the bits of x, when the
// integer steps take it (a normal value of at most 40 significant bits):
// false for every other value.
bool ExpandedExactly(const long double& x, Expansion& ex, bool& negative) {
  uint64_t mantissa;
  uint16_t signAndExponent;
  std::memcpy(&mantissa, &x, 8);
  std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&x) + 8, 2);
  const int biased = signAndExponent & 0x7FFF;
  if (biased == 0 || biased == 0x7FFF || !ExpandExactly(mantissa, biased, ex)) return false;
  negative = (signAndExponent & 0x8000) != 0;
  return true;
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
  ex.v = static_cast<uint64_t>(y);
  return ex;
}

// Keeps k significant digits of the 18 (1 <= k), half away from zero; every
// later position becomes '0'. True when the carry passed d1, which leaves "1"
// and zeros one decade up.
bool KeepDigits(char* d, int k) {
  if (k >= kDigits) return false;
  const bool up = d[k] >= '5';
  for (int i = k; i < kDigits; ++i) d[i] = '0';
  if (!up) return false;
  for (int i = k - 1; i >= 0; --i) {
    if (d[i] < '9') {
      ++d[i];
      return false;
    }
    d[i] = '0';
  }
  d[0] = '1';
  return true;
}

// "E", the sign and four exponent digits.
char* ExponentTail(char* out, int E) {
  *out++ = 'E';
  *out++ = E < 0 ? '-' : '+';
  const auto e = static_cast<size_t>(E < 0 ? -E : E) % 10000;
  std::memcpy(out, &kDigitPairs[e / 100 * 2], 2);
  std::memcpy(out + 2, &kDigitPairs[e % 100 * 2], 2);
  return out + 4;
}

// Values outside the extended range are never written by the program; they
// get a short word instead of digits. Nothing for a finite value.
size_t NonFiniteChars(long double x, char* out) {
  const char* text = std::isnan(x) ? "NAN" : !std::isinf(x) ? nullptr : x < 0 ? "-INF" : "INF";
  if (text == nullptr) return 0;
  const size_t n = std::strlen(text);
  std::memcpy(out, text, n);
  return n;
}

}  // namespace

size_t IntegerChars(int64_t n, char* out) {
  // The magnitude as unsigned, so that the most negative value has one too.
  const uint64_t m = n < 0 ? uint64_t{0} - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  size_t at = 0;
  if (n < 0) out[at++] = '-';
  return at + UnsignedChars(m, out + at);
}

std::string IntegerForm(int64_t n) {
  char text[FormBufferSize];
  return std::string(text, IntegerChars(n, text));
}

namespace {

// The 23 characters of the exponent form of an expansion, and one byte
// more, as the eight bytes of three integers, the first character in the
// lowest byte of the first.
struct FormWords {
  uint64_t words[3];
};

[[gnu::always_inline]] inline FormWords ExponentWordsOf(const Expansion& ex, bool negative) {
  // 15 significant digits, half away from zero on the 18: digit 16 decides.
  uint64_t kept = ex.v / 1000;
  kept += ex.v - kept * 1000 >= 500;
  int E = ex.E;
  if (kept == kTenTo15) {  // the carry passed d1
    kept = kTenTo15 / 10;
    ++E;
  }
  // The 23 characters as three words of eight bytes, the first character in
  // the lowest byte, put together in registers and stored once each (pieces
  // stored and loaded again at other offsets would wait for each other).
  // high holds "0" and d1 ... d7, low d8 ... d15.
  const uint64_t high = EightDigitWord(static_cast<uint32_t>(kept / 100000000));
  const uint64_t low = EightDigitWord(static_cast<uint32_t>(kept % 100000000));
  const auto e = static_cast<uint64_t>(E < 0 ? -E : E) % 10000;
  const uint64_t exponent = uint64_t{static_cast<uint8_t>(kDigitPairs[e / 100 * 2])} |
                            uint64_t{static_cast<uint8_t>(kDigitPairs[e / 100 * 2 + 1])} << 8 |
                            uint64_t{static_cast<uint8_t>(kDigitPairs[e % 100 * 2])} << 16 |
                            uint64_t{static_cast<uint8_t>(kDigitPairs[e % 100 * 2 + 1])} << 24;
  // sign place, d1, ".", d2 ... d6
  const uint64_t first = uint64_t{static_cast<uint8_t>(negative ? '-' : ' ')} | (high & 0xFF00u) |
                         uint64_t{'.'} << 16 | ((high << 8) & ~uint64_t{0xFFFFFF});
  const uint64_t second = (high >> 56) | (low << 8);  // d7 ... d14
  // d15, "E", the exponent's sign and its four digits, one byte beyond
  const uint64_t third = (low >> 56) | uint64_t{'E'} << 8 | uint64_t{static_cast<uint8_t>(E < 0 ? '-' : '+')} << 16 |
                         exponent << 24;
  return FormWords{{first, second, third}};
}

// Stores the words of a form: three stores of eight bytes, from registers.
// (Left to itself the compiler pairs two words through the stack into one
// 16-byte store, and that 16-byte load waits for the two 8-byte stores
// before it: the empty statements keep each word in its register.)
void StoreForm(const FormWords& form, char* out) {
  for (size_t i = 0; i < 3; ++i) {
    uint64_t word = form.words[i];
    asm("" : "+r"(word));
    std::memcpy(out + 8 * i, &word, 8);
  }
}

// The exponent form of an expansion.
size_t ExponentCharsOf(const Expansion& ex, bool negative, char* out) {
  StoreForm(ExponentWordsOf(ex, negative), out);
  return 23;
}

// The expansion of a stored value from its bytes, without the extended
// format in between; false where the integer steps do not take it.
[[gnu::always_inline]] inline bool ExpandedExactly(const Real6& r, Expansion& ex, bool& negative) {
  const uint64_t packed = PackedBytes(r);
  if ((packed & 0xFF) == 0) return false;
  const uint64_t low = packed >> 8;
  const uint64_t mantissa = ((uint64_t{1} << 39) | (low & ((uint64_t{1} << 39) - 1))) << 24;
  if (!ExpandExactly(mantissa, static_cast<int>(packed & 0xFF) - 129 + 16383, ex)) return false;
  negative = (low >> 39) != 0;
  return true;
}

}  // namespace

size_t ExponentChars(long double x, char* out) {
  Expansion ex;
  bool negative = false;
  if (!ExpandedExactly(x, ex, negative)) {
    if (size_t n = NonFiniteChars(x, out)) return n;
    ex = Expand(std::fabs(x));
    negative = x < 0.0L;
  }
  return ExponentCharsOf(ex, negative, out);
}

size_t ExponentChars(const Real6& r, char* out) {
  Expansion ex;
  bool negative = false;
  if (!ExpandedExactly(r, ex, negative)) return ExponentChars(r.Value(), out);
  return ExponentCharsOf(ex, negative, out);
}

// Every stored value's exponent form has 23 characters, kept with the one
// byte more that ExponentCharsOf writes; a value far from 1 (not expanded in
// whole numbers) is not kept.
size_t ShareMemo::ExponentChars(const Real6& x, char* out) {
  const uint64_t bytes = PackedBytes(x);
  Form& kept = forms_[(bytes * 0x9E3779B97F4A7C15u) >> (64 - kPlaceBits)];
  if (kept.bytes == bytes) {
    StoreForm(FormWords{{kept.text[0], kept.text[1], kept.text[2]}}, out);
    return 23;
  }
  Expansion ex;
  bool negative = false;
  if (!ExpandedExactly(x, ex, negative)) return ::ExponentChars(x.Value(), out);
  const FormWords form = ExponentWordsOf(ex, negative);
  StoreForm(form, out);
  StoreForm(form, reinterpret_cast<char*>(kept.text));
  kept.bytes = bytes;
  return 23;
}

std::string ExponentForm(long double x) {
  char text[FormBufferSize];
  return std::string(text, ExponentChars(x, text));
}

std::string ExponentForm(const Real6& x) {
  char text[FormBufferSize];
  return std::string(text, ExponentChars(x, text));
}

namespace {

int DecimalsOf(int decimals) { return decimals < 0 ? 0 : decimals > 18 ? 18 : decimals; }

// A whole number under 10^18 in fixed form: its 18-digit expansion is exact
// (every step of it multiplies or divides exactly), so no digit is rounded:
// its own digits, then zeros.
size_t WholeFixedChars(uint64_t whole, bool negative, int n, char* out) {
  char* at = out;
  if (negative) *at++ = '-';
  at += UnsignedChars(whole, at);
  if (n > 0) {
    *at++ = '.';
    std::memset(at, '0', static_cast<size_t>(n));
    at += n;
  }
  return static_cast<size_t>(at - out);
}

// The fixed form of any other value from its expansion.
size_t FixedCharsOf(Expansion ex, bool negative, int n, char* out) {
  char* at = out;
  char d[kDigits];
  FixedDigits(ex.v, d, kDigits);
  if (ex.E >= 36) {
    // sign place, d1, ".", d2 ... d18, "E", sign, four exponent digits.
    *at++ = negative ? '-' : ' ';
    *at++ = d[0];
    *at++ = '.';
    std::memcpy(at, d + 1, kDigits - 1);
    at = ExponentTail(at + kDigits - 1, ex.E);
    return static_cast<size_t>(at - out);
  }

  const int k = n + ex.E + 1;
  if (k < 0) {
    std::memset(d, '0', kDigits);
  } else if (k == 0) {
    const bool up = d[0] >= '5';
    std::memset(d, '0', kDigits);
    if (up) {
      d[0] = '1';
      ++ex.E;
    }
  } else if (KeepDigits(d, k)) {
    ++ex.E;
  }

  // Significant digit i (1-based); '0' outside d1 ... d18.
  auto digitAt = [&d](int i) { return i < 1 || i > kDigits ? '0' : d[i - 1]; };
  if (negative) *at++ = '-';
  if (ex.E < 0) {
    *at++ = '0';
  } else {
    for (int i = 1; i <= ex.E + 1; ++i) *at++ = digitAt(i);
  }
  if (n > 0) {
    *at++ = '.';
    for (int j = 1; j <= n; ++j) *at++ = digitAt(ex.E + 1 + j);
  }
  return static_cast<size_t>(at - out);
}

}  // namespace

size_t FixedChars(long double x, int decimals, char* out) {
  if (size_t n = NonFiniteChars(x, out)) return n;
  const int n = DecimalsOf(decimals);
  const bool negative = x < 0.0L;
  const long double a = std::fabs(x);
  if (a < 1e18L) {
    const auto whole = static_cast<uint64_t>(a);
    if (static_cast<long double>(whole) == a) return WholeFixedChars(whole, negative, n, out);
  }
  Expansion ex;
  bool sign = false;
  if (!ExpandedExactly(x, ex, sign)) ex = Expand(a);
  return FixedCharsOf(ex, negative, n, out);
}

// The same steps on the bytes of a stored value: whether it is whole, and
// its expansion, without the extended format in between.
size_t FixedChars(const Real6& r, int decimals, char* out) {
  const int n = DecimalsOf(decimals);
  const uint64_t packed = PackedBytes(r);
  if ((packed & 0xFF) == 0) return WholeFixedChars(0, false, n, out);
  const uint64_t low = packed >> 8;
  const bool negative = (low >> 39) != 0;
  const uint64_t mantissa = (uint64_t{1} << 39) | (low & ((uint64_t{1} << 39) - 1));  // |r| = mantissa * 2^(e - 168)
  const int scale = static_cast<int>(packed & 0xFF) - 168;
  if (scale < 0 && scale > -64 && (mantissa & ((uint64_t{1} << -scale) - 1)) == 0)
    return WholeFixedChars(mantissa >> -scale, negative, n, out);
  if (scale >= 0 && scale <= 23 && (mantissa << scale) < 1000000000000000000u)  // under 2^63: no overflow
    return WholeFixedChars(mantissa << scale, negative, n, out);
  Expansion ex;
  bool sign = false;
  if (!ExpandedExactly(r, ex, sign)) return FixedChars(r.Value(), decimals, out);
  return FixedCharsOf(ex, negative, n, out);
}

std::string FixedForm(long double x, int decimals) {
  char text[FormBufferSize];
  return std::string(text, FixedChars(x, decimals, text));
}

// Words of 8 to 24 bytes are kept, as three overlapping pieces of eight
// bytes that cover the whole word; others are read every time.
Real6Reading ShareMemo::ParseRealWordToReal6(std::string_view word, Real6& into) {
  const size_t n = word.size();
  if (n < 8 || n > 24) return ::ParseRealWordToReal6(word, into);
  uint64_t first, middle, last;
  std::memcpy(&first, word.data(), 8);
  std::memcpy(&middle, word.data() + std::min<size_t>(8, n - 8), 8);
  std::memcpy(&last, word.data() + n - 8, 8);
  Reading& kept = readings_[((first ^ (last * 0x9E3779B97F4A7C15u) ^ n) * 0xD6E8FEB86659FD93u) >> (64 - kPlaceBits)];
  if (kept.size == n && kept.first == first && kept.middle == middle && kept.last == last) {
    into = kept.value;
    return kept.reading;
  }
  const Real6Reading reading = ::ParseRealWordToReal6(word, into);
  kept = Reading{first, middle, last, n, into, reading};
  return reading;
}
namespace {

// The whole part of a finite |x| below 2^31 and what is left of its mantissa,
// from the bits of x: the conversions below then round in integers, without
// switching the rounding of the extended unit.
struct WholeAndRest {
  uint64_t whole = 0;
  uint64_t rest = 0;   // the mantissa bits below the point
  uint64_t half = 0;   // the weight of one half in those bits (0: no bits)
  bool negative = false;
  enum Kind { Zero, Small, Large, NotANumber } kind = Zero;  // Large: |x| >= 2^31
};

WholeAndRest Split(const long double& x) {
  WholeAndRest w;
  uint64_t mantissa;
  uint16_t signAndExponent;
  std::memcpy(&mantissa, &x, 8);
  std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&x) + 8, 2);
  w.negative = (signAndExponent & 0x8000) != 0;
  const int biased = signAndExponent & 0x7FFF;
  if (biased == 0x7FFF) {
    w.kind = (mantissa << 1) != 0 ? WholeAndRest::NotANumber : WholeAndRest::Large;
    return w;
  }
  if (biased == 0 || mantissa == 0 || (mantissa >> 63) == 0) {
    // zero, a subnormal value, or an encoding no arithmetic makes: under 1,
    // or taken by the general steps
    w.kind = biased == 0 || mantissa == 0 ? WholeAndRest::Zero : WholeAndRest::NotANumber;
    return w;
  }
  const int b = biased - 16383;  // |x| = mantissa * 2^(b - 63)
  if (b >= 31) {
    w.kind = WholeAndRest::Large;
    return w;
  }
  w.kind = WholeAndRest::Small;
  if (b < -1) {  // below one half: nothing whole, less than half left
    w.rest = 1;
    w.half = 2;
    return w;
  }
  const int shift = 63 - b;  // 33 to 64
  w.whole = shift == 64 ? 0 : mantissa >> shift;
  w.rest = shift == 64 ? mantissa : mantissa & ((uint64_t{1} << shift) - 1);
  w.half = uint64_t{1} << (shift - 1);
  return w;
}

// The clamped 32-bit value of a whole number of the given sign.
int32_t Clamped(uint64_t whole, bool negative) {
  if (negative) return whole >= 2147483648u ? std::numeric_limits<int32_t>::min() : -static_cast<int32_t>(whole);
  return whole >= 2147483647u ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(whole);
}

// The clamped 32-bit value of a whole number in extended precision.
int32_t ClampedWhole(long double whole) {
  if (whole >= 2147483647.0L) return std::numeric_limits<int32_t>::max();
  if (whole <= -2147483648.0L) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(whole);
}

}  // namespace

namespace {

// x as a 32-bit integer, rounded (ties to even) or truncated, clamped.
int32_t ToInt32(long double x, bool rounded) {
  WholeAndRest w = Split(x);
  switch (w.kind) {
    case WholeAndRest::Zero:
      return 0;
    case WholeAndRest::Large:
      return w.negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    case WholeAndRest::NotANumber:
      break;
    case WholeAndRest::Small:
      if (rounded && (w.rest > w.half || (w.rest == w.half && (w.whole & 1) != 0))) ++w.whole;  // ties to even
      return Clamped(w.whole, w.negative);
  }
  if (std::isnan(x)) return 0;
  return ClampedWhole(rounded ? std::rint(x) : std::trunc(x));  // rint: ties to even
}

}  // namespace

int32_t RoundedToInt32(long double x) { return ToInt32(x, true); }

int32_t TruncatedToInt32(long double x) { return ToInt32(x, false); }

std::string IntegerText(int32_t n) { return IntegerForm(n); }
