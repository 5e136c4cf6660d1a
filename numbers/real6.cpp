#include "numbers/real6.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr uint64_t kHidden = uint64_t{1} << 39;      // the leading 1 of the 40-bit mantissa
constexpr uint64_t kFraction = kHidden - 1;          // bits 0-38
constexpr uint64_t kSign = uint64_t{1} << 39;        // bit 39 of the 40-bit number

uint64_t Low40(const Real6& r) { return PackedBytes(r) >> 8; }  // little-endian, as the extended format requires

// The extended format's fields: a 64-bit mantissa with its leading bit
// explicit, then 15 bits of exponent (bias 16383) and the sign.
constexpr int kExtendedBias = 16383;

struct ExtendedFields {
  uint64_t mantissa;
  uint16_t signAndExponent;
};

ExtendedFields FieldsOf(long double x) {
  ExtendedFields f;
  std::memcpy(&f.mantissa, &x, 8);
  std::memcpy(&f.signAndExponent, reinterpret_cast<const char*>(&x) + 8, 2);
  return f;
}

// The six bytes of the Real6 of a magnitude M * 2^(b - 63), 2^63 <= M < 2^64,
// and a sign, as one integer (byte i in bits 8i to 8i+7); false when it is
// too large.
bool Packed(uint64_t M, int b, bool negative, uint64_t& packed) {
  int e = b + 129;
  packed = 0;
  if (e <= 0) return true;  // no gradual underflow; decided before rounding
  if (e >= 256) return false;
  uint64_t kept = (M >> 24) + ((M >> 23) & 1);  // half up on the magnitude at the first dropped bit
  if (kept == (uint64_t{1} << 40)) {
    kept = kHidden;
    if (++e >= 256) return false;
  }
  const uint64_t low = (kept & kFraction) | (negative ? kSign : 0);
  packed = static_cast<uint64_t>(e) | (low << 8);
  return true;
}

// Stores the packed bytes into a Real6 as four bytes and two, from
// registers: as PackedBytes reads them.
void StorePacked(uint64_t packed, Real6& into) {
  const auto low = static_cast<uint32_t>(packed);
  const auto high = static_cast<uint16_t>(packed >> 32);
  std::memcpy(into.bytes.data(), &low, 4);
  std::memcpy(into.bytes.data() + 4, &high, 2);
}

// The Real6 of the packed bytes (the platform is little-endian, as the
// extended format already requires).
Real6 Unpacked(uint64_t packed) {
  Real6 r;
  StorePacked(packed, r);
  return r;
}

// The same through the arithmetic of the format, for a value whose leading
// mantissa bit is not set (which no computation gives).
std::optional<Real6> FromFrexp(long double x) {
  if (x == 0.0L) return Real6{};
  int exponent = 0;
  const long double m = std::frexp(std::fabs(x), &exponent);  // 0.5 <= m < 1
  uint64_t packed = 0;
  if (!Packed(static_cast<uint64_t>(std::ldexp(m, 64)), exponent - 1, x < 0.0L, packed)) return std::nullopt;
  return Unpacked(packed);
}

// 2^(e - 129 - 39) for every exponent byte e (index 0 unused): the scale of
// the 40-bit mantissa taken as a whole number. Each is a power of two that a
// double holds exactly.
constexpr std::array<double, 256> kMantissaScale = [] {
  std::array<double, 256> scale{};
  for (int e = 1; e < 256; ++e) {
    double p = 1.0;
    for (int k = e - 168; k > 0; --k) p *= 2.0;
    for (int k = e - 168; k < 0; ++k) p /= 2.0;
    scale[static_cast<size_t>(e)] = p;
  }
  return scale;
}();

}  // namespace

// The 40-bit mantissa as a whole number times a power of two: both are exact
// in the extended format, and so is their product.
long double Real6::Value() const {
  if (bytes[0] == 0) return 0.0L;
  const uint64_t low = Low40(*this);
  const auto whole = static_cast<int64_t>(kHidden | (low & kFraction));
  const long double magnitude = static_cast<long double>(whole) * static_cast<long double>(kMantissaScale[bytes[0]]);
  return (low & kSign) ? -magnitude : magnitude;
}

// The conversion to a Real6 takes the bits of the extended format directly:
// the 40 bits of a Real6 are the top of the extended mantissa, and its
// exponent the extended one rebased.
bool TryToReal6(uint64_t M, int b, bool negative, Real6& into) {
  uint64_t packed = 0;
  if (!Packed(M, b, negative, packed)) return false;
  StorePacked(packed, into);
  return true;
}

std::optional<Real6> TryToReal6(long double x) {
  const ExtendedFields f = FieldsOf(x);
  const int biased = f.signAndExponent & 0x7FFF;
  uint64_t packed = 0;
  bool fits = biased != 0x7FFF;  // infinite or not a number
  // Zero and the subnormal values (far below 2^-128) are 0; |x| = M * 2^(b - 63).
  if (fits && biased != 0 && f.mantissa != 0) {
    if ((f.mantissa >> 63) == 0) return FromFrexp(x);  // an encoding no arithmetic makes
    fits = Packed(f.mantissa, biased - kExtendedBias, (f.signAndExponent & 0x8000) != 0, packed);
  }
  if (!fits) return std::nullopt;
  return Unpacked(packed);
}
