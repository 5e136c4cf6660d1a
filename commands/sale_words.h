// A sale in words for a person, as sell and import print it:
//   DISKY/ATLAS: 125 pieces at 150 Kc, net 16250 Kc; pieces sold 1000 -> 1125
//     Jan Novak, 25 %: credit 4062.50 Kc, balance 0.00 -> 4062.50 Kc
// Gathered from the sale as it is made (sales/sale.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sales/sale.h"

class SaleWords : public SaleListener {
 public:
  SaleWords(std::string record, int32_t pieces) : record_(std::move(record)), pieces_(pieces) {}
  Failure Header(const SaleHeader& header) override;
  Failure Author(std::string_view name, const Real6& share, std::span<const Real6> balances) override;
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::string record_;
  int32_t pieces_;
  std::vector<std::string> lines_;
};

// "credit 4062.50 Kc, balance 0.00 -> 4062.50 Kc" for a balance before and after.
std::string CreditWords(const Real6& before, const Real6& after);
