// What the record view after a payout is drawn from: the payout keeps it
// while it writes the record's new content, so that the view shows the new
// record without reading it again.
//
// The view's list draws its lines as it reads them until a block starts on
// the window's last row (by the 16th block at the latest, each block taking
// a row at least); from then on, what the window shows at the end comes from
// the last 17 blocks alone (operations/record_view.cpp). Of the blocks
// between those it needs only their number and the bells in their names,
// which sound before the kept lines are drawn. So the payout keeps the new
// record's header lines, the bytes of its first 16 and last 17 blocks, the
// count of its blocks and the count of the bells in all its names: memory of
// the same size whatever the record's.
//
// The new record is read as the lines written: its lines end with CR LF, and
// its first line, the project name, holds no LF (the payout's reading would
// have ended the line there), so that its reader takes CR LF for the line
// end and an LF in an author's name stays in the name (records/text_stream.h).
//
//   PaidView view;
//   view.Header(project, priceForm, soldForm);
//   ... for every block, in order, on one thread:
//   const uint64_t n = view.Count(name);
//   if (PaidView::FirstOne(n)) view.Keep(n, name, shareForm, balanceForm);
//   ... and any later block that may be among the last ones: view.Keep(n, ...)
//   ... after the payout: DrawRecordView(&view), which reads Bytes().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class PaidView {
 public:
  static constexpr uint64_t FirstBlocks = 16, LastBlocks = 17;

  // The record's first three lines, as written.
  void Header(std::string_view project, std::string_view price, std::string_view sold);
  // One more block counted: its name's bells. Gives the block's number (from 0).
  uint64_t Count(std::string_view name);
  // Whether the block of this number may be among those kept: the first
  // ones, or any later one (the last ones are known only at the end).
  static bool FirstOne(uint64_t number) { return number < FirstBlocks; }
  // The block of this number (counted already), its lines as the new record holds them.
  void Keep(uint64_t number, std::string_view name, std::string_view share, std::string_view balance);

  // The bytes the view reads: the header lines, the first blocks, then the
  // last ones; the blocks left out lie after the first `firstKept` blocks.
  struct Reading {
    std::string bytes;
    uint64_t firstKept = 0, leftOut = 0, leftOutBells = 0;
  };
  Reading Bytes() const;

 private:
  std::string header_;
  std::array<std::string, FirstBlocks> first_;
  std::array<std::string, LastBlocks> last_;  // the block of number n at n % LastBlocks
  uint64_t blocks_ = 0, bells_ = 0;
};
