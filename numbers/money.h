// The money rules: what a sale credits and what a payout pays, charges as
// postage and forfeits. Pure: the screens, the commands and the checks of
// the journal all take them from here.
//
//   SaleNet(125, 150)                         -> 16250   (125 x (150 - 20))
//   SaleBalance(25, SaleNet(125, 150), 0)     -> 4062.5
//   PayoutOf(16560)                           -> paid 16510, postage 50
//   PayoutOf(1035)                            -> paid 1005, postage 30
//   PayoutOf(7.25)                            -> not payable: kept as it is
#pragma once

#include <cstdint>

#include "numbers/real6.h"

// Kc kept back from the price of every piece sold.
inline constexpr int32_t PieceCost = 20;

// A sale's net amount: pieces x (price - PieceCost). Exact for every 32-bit
// count and price: the product needs at most 63 bits.
int64_t SaleNet(int32_t pieces, int32_t price);

// An author's balance after a sale, in extended precision: in exactly this
// order, each step rounded to extended, share / 100, times the net amount,
// plus the balance before. The caller stores it as a Real6 (its one
// rounding, which refuses a value too large for a Real6).
long double SaleBalance(const Real6& share, int64_t net, const Real6& before);

// The postage kept back from a payout, by the balance rounded to whole
// crowns: up to 210 Kc 10, up to 1020 Kc 20, up to 5030 Kc 30, above 50.
uint16_t PostageFee(int32_t roundedBalance);

// What a payout does with one balance. A balance of 10 Kc or more whose
// whole crowns fit the 32-bit payout is paid: its whole crowns less the
// postage, and the part below a whole crown is forfeited; the balance then
// becomes 0. Any other balance (under 10 Kc, a debt, 2^31 Kc or more) is
// paid nothing and kept as it is. Paid: paid + postage + forfeited is the
// balance, exactly.
struct Payout {
  bool payable = false;
  int32_t paid = 0;
  uint16_t postage = 0;
  long double forfeited = 0;
};
Payout PayoutOf(long double balance);
