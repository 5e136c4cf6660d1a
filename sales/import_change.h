// An import of a sales report journalled as one change of all its records
// (journal/records_change.h): every row a sale of its record as F4 makes it
// (sales/sale.h), the rows of one record one after another on one reading
// and one writing of it.
//
//   LockRecords(); SettleInterrupted(now, report);
//   RecordsChange change;
//   if (Failure f = PrepareImport(records, "report.csv", head, now, change, done)) ...  // nothing changed
//   change.Commit();
//
// The entry, of kind "import": the fields of head (the report's digest,
// ...), then for each record its group (journal/records_change.h) with
// price, sold-before and authors (how many author lines each row has), and
// for each of its rows "row" (the report's line), "ref" and "date" when the
// row has them, pieces, sold-after and an author line for each author (the
// share, the balance before the row's sale and after it), as a sale's.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "journal/records_change.h"
#include "numbers/real6.h"

struct ImportRow {
  int line = 0;       // in the report
  int32_t pieces = 0;
  std::string ref, date;
};

struct ImportRecord {
  std::string record;          // its file name in DISKY/
  std::vector<ImportRow> rows;  // in the report's order
};

// What the sales of one record did, for the caller's words.
struct ImportedRecord {
  std::string product;  // code page 437
  int32_t price = 0;
  std::vector<Real6> sold;                   // before the first row and after each
  std::vector<std::string> authors;          // code page 437, in the record's order
  std::vector<std::vector<Real6>> balances;  // per author: before the first row and after each
};

// Told after each record: the rows and the records done so far.
using ImportProgress = std::function<void(size_t rows, size_t records)>;

// Prepares the import up to its commit point (RecordsChange::Prepare): a
// failure NotMade leaves every record as it was, the change abandoned; one
// Undecided is the next recovery's to decide. The caller holds the records
// lock and has settled an earlier operation.
CommitFailure PrepareImport(const std::vector<ImportRecord>& records, std::string_view label,
                      const std::vector<std::pair<std::string, std::string>>& head, std::time_t when,
                      RecordsChange& change, std::vector<ImportedRecord>& done, const ImportProgress& progress = {});
