/*
 * Computes sale credits and payouts from the values passed in, keeping no state between calls.
 */
#include "numbers/money.h"

#include "numbers/number_forms.h"

int64_t SaleNet(int32_t pieces, int32_t price) {
  // Widened before the subtraction and the product, which could overflow 32 bits.
  return static_cast<int64_t>(pieces) * (static_cast<int64_t>(price) - PieceCost);
}

long double SaleBalance(const Real6& share, int64_t net, const Real6& before) {
  long double credit = share.Value() / 100.0L;
  // Every net amount is exact in the 64-bit mantissa of the extended format.
  credit = credit * static_cast<long double>(net);
  return credit + before.Value();
}

uint16_t PostageFee(int32_t roundedBalance) {
  if (roundedBalance <= 210) return 10;
  if (roundedBalance <= 1020) return 20;
  if (roundedBalance <= 5030) return 30;
  return 50;
}

Payout PayoutOf(long double balance) {
  Payout p;
  p.payable = balance >= 10 && balance < 2147483648.0L;
  if (!p.payable) return p;
  const int32_t whole = TruncatedToInt32(balance);
  // Postage goes by the rounded balance, the payment by the truncated one: 1020.75 rounds to 1021,
  // so postage is 30, paid is 990 and 0.75 is forfeited.
  p.postage = PostageFee(RoundedToInt32(balance));
  p.paid = whole - p.postage;
  p.forfeited = balance - static_cast<long double>(whole);
  return p;
}
