/*
 * Keeps a bounded extract of a record as its blocks stream past, then joins it into one string.
 * Count numbers the blocks and sums their bells; Keep files later blocks in a ring, each
 * overwriting the one 17 before it. Bytes restores their order, so the last blocks must be kept
 * first.
 */
#include "operations/paid_view.h"

#include <algorithm>

namespace {

// A line of the record: its text and CR LF (records/record_layout.h).
void AddLine(std::string& bytes, std::string_view text) { bytes.append(text).append("\r\n"); }

uint64_t BellsIn(std::string_view text) { return static_cast<uint64_t>(std::count(text.begin(), text.end(), '\a')); }

}  // namespace

void PaidView::Header(std::string_view project, std::string_view price, std::string_view sold) {
  header_.clear();
  AddLine(header_, project);
  AddLine(header_, price);
  AddLine(header_, sold);
}

uint64_t PaidView::Count(std::string_view name) {
  bells_ += BellsIn(name);
  return blocks_++;
}

void PaidView::Keep(uint64_t number, std::string_view name, std::string_view share, std::string_view balance) {
  std::string& block = FirstOne(number) ? first_[number] : last_[number % LastBlocks];
  block.clear();
  AddLine(block, "");  // the separator
  AddLine(block, name);
  AddLine(block, share);
  AddLine(block, balance);
}

PaidView::Reading PaidView::Bytes() const {
  Reading r;
  r.bytes = header_;
  const uint64_t first = std::min(blocks_, FirstBlocks);
  // With 40 blocks this is 23, leaving out 16 to 22; with 20 it is 16, so no block appears twice.
  const uint64_t lastFrom = std::max(first, blocks_ > LastBlocks ? blocks_ - LastBlocks : 0);
  uint64_t keptBells = 0;
  for (uint64_t n = 0; n < first; ++n) {
    r.bytes += first_[n];
    keptBells += BellsIn(first_[n]);
  }
  for (uint64_t n = lastFrom; n < blocks_; ++n) {
    r.bytes += last_[n % LastBlocks];
    keptBells += BellsIn(last_[n % LastBlocks]);
  }
  r.firstKept = first;
  r.leftOut = lastFrom - first;
  // Holds while only names contain bells, since whole kept blocks are counted.
  r.leftOutBells = bells_ - keptBells;
  return r;
}
