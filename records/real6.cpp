#include "records/real6.h"

#include <cmath>

namespace {

constexpr uint64_t kHidden = uint64_t{1} << 39;      // the leading 1 of the 40-bit mantissa
constexpr uint64_t kFraction = kHidden - 1;          // bits 0-38
constexpr uint64_t kSign = uint64_t{1} << 39;        // bit 39 of the 40-bit number

uint64_t Low40(const Real6& r) {
  uint64_t v = 0;
  for (int i = 5; i >= 1; --i) v = (v << 8) | r.bytes[static_cast<size_t>(i)];
  return v;
}

}  // namespace

long double Real6::Value() const {
  if (bytes[0] == 0) return 0.0L;
  const uint64_t low = Low40(*this);
  // 40 significant bits fit the 64-bit extended mantissa: the value is exact.
  const long double magnitude =
      std::ldexp(static_cast<long double>(kHidden | (low & kFraction)), int{bytes[0]} - 129 - 39);
  return (low & kSign) ? -magnitude : magnitude;
}

std::optional<Real6> TryToReal6(long double x) {
  if (std::isnan(x) || std::isinf(x)) return std::nullopt;
  if (x == 0.0L) return Real6{};
  // |x| = M * 2^(b - 63), 2^63 <= M < 2^64.
  int exponent = 0;
  const long double m = std::frexp(std::fabs(x), &exponent);  // 0.5 <= m < 1
  const int b = exponent - 1;
  const uint64_t M = static_cast<uint64_t>(std::ldexp(m, 64));
  int e = b + 129;
  if (e <= 0) return Real6{};  // no gradual underflow; decided before rounding
  if (e >= 256) return std::nullopt;
  uint64_t kept = M >> 24;
  if ((M >> 23) & 1) ++kept;  // half up on the magnitude at the first dropped bit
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
