// A distributor's sales report: the rows of a CSV table (sales/csv_table.h)
// read by their columns, each checked. Pure.
//
// The header names the columns: record (the record's file name in DISKY/)
// or product (its product name), pieces, and optional date and ref (the
// distributor's own reference of the row). Other columns are ignored;
// header names are compared without regard to case or the blanks around
// them. A mapping "pieces=Qty,product=Title" gives a distributor's own
// names for them (--columns, or a line of the import profiles:
//   eshop  pieces=Mnozstvi,product=Nazev,ref=Objednavka
// NAME, blanks, the mapping; '#' begins a comment line).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sales/csv_table.h"

// The columns of a report by what they hold: the header name of each.
struct ReportColumns {
  std::string record = "record", product = "product", pieces = "pieces", date = "date", ref = "ref";
};

// Applies a mapping "pieces=Qty,product=Title" to columns; the reason when it
// is refused (a role that is none of the five, a part without '=', an empty
// name).
std::optional<std::string> ApplyColumnMapping(std::string_view mapping, ReportColumns& columns);

// The mapping of the profile named in the text of the profiles file, or
// nothing when no line names it.
std::optional<std::string> ProfileMapping(std::string_view profiles, std::string_view name);

// A count of pieces as a report writes it: a whole number (F4's count) with
// an optional sign, its thousands grouped by a space, a no-break space
// (U+00A0) or a narrow no-break space (U+202F): "1 000", "-12 500". Blanks
// around it are skipped. Nothing when refused.
std::optional<int32_t> ReportPieces(std::string_view text);

struct ReportRow {
  int line = 0;
  std::string record;   // the record's file name, as the row gives it (empty with a product column)
  std::string product;  // UTF-8, as the row gives it
  int32_t pieces = 0;
  std::string date, ref;
};

struct ReportProblem {
  int line = 0;
  std::string message;
};

// The rows of the table with their values; a problem for each row that lacks
// its record (or product) or pieces, or whose pieces are no whole number,
// and for a header without the columns the report needs (at the header's
// line; no rows then).
void ReadReport(const CsvTable& table, const ReportColumns& columns, std::vector<ReportRow>& rows,
                std::vector<ReportProblem>& problems);
