// A sale journalled as one change of its record (journal/journalled_change.h):
// the entry of kind "sale" with pieces, price, sold-before, sold-after and
// every author's line, the TempFile written with the sale and synced, the
// marker in place. F4 and `tvkplaty sell` both make it so.
//
//   BeginRecordRewrite(record);           // the records lock (records/rewrite.h)
//   SettleInterrupted(now, report);       // an earlier run's operation first
//   JournalledChange change;
//   if (Failure f = PrepareSale(record, "HRA", pieces, now, change)) ...  // nothing changed
//   change.Commit();                      // the commit point and the rest
//
// A failure before the commit point leaves the record as it was; the caller
// abandons the change and the rewrite (or lets the program's end do so).
#pragma once

#include <cstdint>
#include <ctime>
#include <string_view>

#include "base/failure.h"
#include "journal/journalled_change.h"
#include "records/text_stream.h"
#include "sales/sale.h"

// record is bound to the record's path, not open; name is its file name in
// DISKY/. also, when given, is told the sale as the journal is.
Failure PrepareSale(TextStream& record, std::string_view name, int32_t pieces, std::time_t when,
                    JournalledChange& change, SaleListener* also = nullptr);
