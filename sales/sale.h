// The sale: pieces of one record sold, every author's balance credited with
// the author's share of the net amount (numbers/money.h), the record written
// anew in its standard forms. The one place it is made: F4, `tvkplaty sell`
// and `tvkplaty import` call it.
//
// A record read once may take several sales in turn (an import's rows of one
// record): each is the sale F4 makes of the content the sale before it
// wrote, so every balance is stored as a Real6 after each, and the pieces
// sold as their line holds them.
//
// Reading and writing stop at the first failure, which comes back as the
// Failure of the stream that met it: the number, the file and its line, as
// the screens' runtime error says it (the word of a number line refused is
// the stream's LastStreamFailure; for a word too large to keep the item is
// TooLargeWordItem and the word LastNumberWord).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "numbers/real6.h"
#include "records/text_stream.h"

// What the sales find in the record's first lines.
struct SaleHeader {
  std::string product;
  int32_t price = 0;
  // The pieces sold before the first sale and after each (one more than the
  // sales).
  std::span<const Real6> sold;
};

// Told what the sales do, as the record is read, on the caller's thread; a
// failure stops the sales.
class SaleListener {
 public:
  virtual ~SaleListener() = default;
  virtual Failure Header(const SaleHeader& header) = 0;
  // Every author in the record's order: the share and the balance before
  // the first sale and after each.
  virtual Failure Author(std::string_view name, const Real6& share, std::span<const Real6> balances) = 0;
};

// The failure a stream left pending for the line just read or written, as
// the screens' check of a line takes it (with the file and line the stream
// noted); false when none is pending.
bool TakeLineFailure(Failure& failure);

// The sales of counts (pieces each; negative for returns) made on the record
// open for reading in record, its new content written to newContent (open
// for writing; none for a preview that writes nothing), listener told.
// Nothing is synced or closed.
Failure MakeSales(TextStream& record, TextStream* newContent, std::span<const int32_t> counts,
                  SaleListener& listener);

// The same for one sale.
inline Failure MakeSale(TextStream& record, TextStream* newContent, int32_t count, SaleListener& listener) {
  return MakeSales(record, newContent, std::span<const int32_t>(&count, 1), listener);
}
