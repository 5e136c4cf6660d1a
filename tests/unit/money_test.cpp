// The money rules from the README's worked figures: a sale's credit with its
// one rounding, and what a payout pays, keeps as postage and forfeits.
#include "numbers/money.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "numbers/number_forms.h"
#include "numbers/real6.h"

namespace {

Real6 Stored(long double x) {
  const std::optional<Real6> r = TryToReal6(x);
  EXPECT_TRUE(r.has_value()) << static_cast<double>(x);
  return r.value_or(Real6{});
}

TEST(Money, TheNetAmountIsPiecesTimesThePriceLessThePieceCost) {
  EXPECT_EQ(PieceCost, 20);
  EXPECT_EQ(SaleNet(125, 150), 16250);  // the journal's example
  EXPECT_EQ(SaleNet(10, 120), 1000);
  EXPECT_EQ(SaleNet(0, 150), 0);
  EXPECT_EQ(SaleNet(5, 20), 0);        // a price of 20 Kc credits nothing
  EXPECT_EQ(SaleNet(5, 10), -50);      // under 20 Kc a sale makes a debt
  EXPECT_EQ(SaleNet(-3, 150), -390);   // a correction
  // No 32-bit wrap: the largest count at the largest price, and the most
  // negative count at the most negative price.
  EXPECT_EQ(SaleNet(2147483647, 2147483647), int64_t{2147483647} * 2147483627);
  EXPECT_EQ(SaleNet(-2147483647 - 1, -2147483647 - 1), int64_t{2147483648} * 2147483668);
}

TEST(Money, ASaleCreditsShareOverHundredTimesTheNetPlusTheBalanceRoundedOnce) {
  struct Case {
    long double share, before;
    int32_t pieces, price;
    const char* after;  // the record's line
  };
  const Case cases[] = {
      {25, 0, 125, 150, " 4.06250000000000E+0003"},  // the journal's example
      {50, 0, 10, 120, " 5.00000000000000E+0002"},
      // The record of the README, Atlas at 150 Kc: two pieces, then seven more.
      {25, 0, 2, 150, " 6.50000000000000E+0001"},
      {33.333L, 0, 2, 150, " 8.66657999999588E+0001"},
      // Rounding the credit to a Real6 before adding it would give ...100106.
      {33.333L, 86.6657999999588L, 7, 150, " 3.89996099999640E+0002"},
      // Multiplying before dividing by 100 would give ...700000145.
      {54.963L, 50, 79, 30, " 4.84207699999679E+0002"},
      {50, 0, 5, 20, " 0.00000000000000E+0000"},
      {50, 0, 5, 10, "-2.50000000000000E+0001"},
      {0, 3, 4, 150, " 3.00000000000000E+0000"},
  };
  for (const Case& c : cases) {
    const long double after = SaleBalance(Stored(c.share), SaleNet(c.pieces, c.price), Stored(c.before));
    EXPECT_EQ(ExponentForm(Stored(after)), c.after) << static_cast<double>(c.share) << " " << c.pieces;
  }
}

TEST(Money, ThePostageComesFromTheRoundedBalanceByTier) {
  const std::pair<int32_t, uint16_t> tiers[] = {{10, 10},   {210, 10},  {211, 20},  {1020, 20},
                                                {1021, 30}, {5030, 30}, {5031, 50}, {2147483647, 50}};
  for (const auto& [rounded, fee] : tiers) EXPECT_EQ(PostageFee(rounded), fee) << rounded;
}

TEST(Money, APayoutPaysWholeCrownsLessPostageAndKeepsWhatItCannotPay) {
  struct Case {
    long double balance;
    bool payable;
    int32_t paid;
    uint16_t postage;
  };
  const Case cases[] = {
      // The statement of the README: Hra at 250 Kc.
      {16560, true, 16510, 50},
      {1035, true, 1005, 30},
      {7.25L, false, 0, 0},
      // The tiers read the balance rounded, a tie to the even neighbour; the
      // payout its whole crowns.
      {210.5L, true, 200, 10},
      {210.7L, true, 190, 20},
      {1020.5L, true, 1000, 20},
      {5030.5L, true, 5000, 30},
      {5031, true, 4981, 50},
      {16560.7L, true, 16510, 50},
      {10, true, 0, 10},
      // Nothing due, a debt, or too much for one payout: kept as it is.
      {9.99L, false, 0, 0},
      {0, false, 0, 0},
      {-35, false, 0, 0},
      {2147483647.5L, true, 2147483597, 50},
      {2147483648.0L, false, 0, 0},
  };
  for (const Case& c : cases) {
    const long double balance = Stored(c.balance).Value();
    const Payout p = PayoutOf(balance);
    EXPECT_EQ(p.payable, c.payable) << static_cast<double>(c.balance);
    EXPECT_EQ(p.paid, c.paid) << static_cast<double>(c.balance);
    EXPECT_EQ(p.postage, c.postage) << static_cast<double>(c.balance);
    if (p.payable) {
      // Nothing is lost: the balance is what is paid, kept and forfeited.
      EXPECT_EQ(p.paid + p.postage + p.forfeited, balance) << static_cast<double>(c.balance);
      EXPECT_GE(p.forfeited, 0);
      EXPECT_LT(p.forfeited, 1);
    } else {
      EXPECT_EQ(p.forfeited, 0);
    }
  }
}

}  // namespace
