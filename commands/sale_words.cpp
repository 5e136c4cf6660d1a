/*
 * Puts a sale into lines of text as the sale reports it: Header adds a line for the record, Author
 * one for the author it is given, and both keep them in lines_ in the order of the calls.
 */
#include "commands/sale_words.h"

#include "commands/amounts.h"
#include "commands/output.h"
#include "commands/record_files.h"
#include "numbers/money.h"

Failure SaleWords::Header(const SaleHeader& h) {
  lines_.push_back(ShownRecordPath(record_) + ": " + std::to_string(pieces_) + " pieces at " +
                   std::to_string(h.price) + " Kc, net " + std::to_string(SaleNet(pieces_, h.price)) +
                   " Kc; pieces sold " + PiecesText(h.sold.front()) + " -> " + PiecesText(h.sold.back()));
  return {};
}

Failure SaleWords::Author(std::string_view name, const Real6& share, std::span<const Real6> balances) {
  // Balances must not be empty: its first is taken as the balance before, its last as the one
  // after.
  lines_.push_back("  " + Utf8FromCp437(name) + ", " + ShortestDecimal(share) + " %: " +
                   CreditWords(balances.front(), balances.back()));
  return {};
}

std::string CreditWords(const Real6& before, const Real6& after) {
  // The credit is the difference of the balances, so it is negative when the balance fell.
  return "credit " + CrownsText(after.Value() - before.Value()) + " Kc, balance " + CrownsText(before) + " -> " +
         CrownsText(after) + " Kc";
}
