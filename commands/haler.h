// Money in whole haler (hundredths of a crown), exactly, for the commands that
// show or book balances with 2 decimals.
//
// A record keeps a balance as a Real6; the commands show it rounded to the
// haler, half away from zero, from its exact stored value (never from its
// 15-digit text), and add such rounded amounts without ever losing a haler.
// The range is far beyond any sum of Real6 balances (the largest Real6 is
// about 1.7e40 haler), so adding never overflows in practice.
//
//   Haler::Rounded(Real6 of 86.6657999999588)  -> 8667       Text() "86.67"
//   Haler::Rounded(Real6 of -0.125)            -> -13        Text() "-0.13"
//   Haler::Crowns(-5)                          -> -500       Text() "-5.00"
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "numbers/real6.h"

class Haler {
 public:
  Haler() = default;
  // n whole crowns.
  static Haler Crowns(int64_t n);
  // n haler.
  static Haler Units(int64_t n);
  // The stored value rounded to the haler, half away from zero. Exact: a
  // Real6 times 100 needs at most 47 bits, so nothing rounds but this.
  static Haler Rounded(const Real6& r);
  // An extended value rounded the same way; the product with 100 is itself
  // rounded to the extended format first. For figures that are not stored.
  static Haler RoundedExtended(long double x);

  Haler& operator+=(const Haler& other);
  Haler& operator-=(const Haler& other);
  friend Haler operator+(Haler a, const Haler& b) { return a += b; }
  friend Haler operator-(Haler a, const Haler& b) { return a -= b; }
  Haler operator-() const;
  bool operator==(const Haler&) const = default;
  bool IsZero() const { return limbs_[0] == 0 && limbs_[1] == 0 && limbs_[2] == 0; }
  bool IsNegative() const { return (limbs_[2] >> 63) != 0; }

  // Crowns with 2 decimals: "-1234.56", "0.00". No group separators.
  std::string Text() const;

 private:
  // A 192-bit two's complement number, least significant limb first.
  using Limbs = std::array<uint64_t, 3>;
  explicit Haler(const Limbs& limbs) : limbs_(limbs) {}
  Limbs limbs_{};
};
