// tvkplaty import FILE: a distributor's sales report (sales/sales_report.h),
// every row a sale of its record as F4 makes it (sales/sale.h), checked
// whole before anything is done; --dry-run shows what it would credit.
#include <fcntl.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/amounts.h"
#include "commands/arguments.h"
#include "commands/author_match.h"
#include "commands/change_words.h"
#include "commands/command.h"
#include "commands/output.h"
#include "commands/record_files.h"
#include "files/error_words.h"
#include "files/file_calls.h"
#include "files/file_io.h"
#include "journal/journal_paths.h"
#include "records/record_layout.h"
#include "records/text_stream.h"
#include "sales/csv_table.h"
#include "sales/sale.h"
#include "sales/sales_report.h"

const char* const ImportSummary = "show the sales of a distributor's CSV report (--dry-run)";
const char* const ImportHelp =
    "Usage: tvkplaty import --dry-run [--columns MAPPING | --profile NAME] FILE\n"
    "\n"
    "Reads FILE, a sales report as CSV (UTF-8 with or without the byte-order\n"
    "mark, fields separated by ';' or ',' as the header line has them, quoted\n"
    "as RFC 4180, lines ended by CR LF or LF). The header names the columns:\n"
    "record (the record's file name in DISKY/) or product (its product name,\n"
    "matched as author names are: without regard to case or the marks of\n"
    "letters), pieces, and optional date and ref (the distributor's own\n"
    "reference). Other columns are ignored. Pieces are a whole number, with\n"
    "its thousands grouped by a space if wished (1 000); negative pieces are\n"
    "returns. Each row is one sale of its record as F4 makes it, in the file's\n"
    "order: two rows of one record are two sales, one after the other.\n"
    "\n"
    "Every row is checked first: a bad row (an unknown record or product, a\n"
    "product two records have, pieces that are no whole number, a column\n"
    "missing) is reported as FILE:LINE: error: ..., and the exit status is 1.\n"
    "\n"
    "--dry-run prints each row's record, pieces and every author's credit, then\n"
    "the totals per record and per author, and changes nothing. Importing the\n"
    "sales into the records is not done by this version: without --dry-run the\n"
    "command refuses and changes nothing.\n"
    "\n"
    "Options:\n"
    "  --dry-run          show the sales and change nothing\n"
    "  --columns MAPPING  the report's own column names: pieces=Qty,product=Title\n"
    "  --profile NAME     the mapping kept as NAME in DISKY/.tvkplaty/import-profiles\n"
    "                     (one line a profile: NAME, blanks, the mapping)\n"
    "  -h, --help         show this help\n";

namespace {

constexpr const char* ProfilesPath = "DISKY/.tvkplaty/import-profiles";

// A file's bytes, through the file-call layer.
Failure ReadWholeFile(const std::string& path, std::string& bytes) {
  int fd = -1;
  if (auto e = OpenFile(path, O_RDONLY | O_CLOEXEC, fd)) return e;
  char block[64 * 1024];
  for (;;) {
    size_t got = 0;
    if (auto e = ReadSome(fd, block, sizeof block, got, path)) {
      (void)CloseFile(fd);
      return e;
    }
    if (got == 0) break;
    bytes.append(block, got);
  }
  return CloseFile(fd, path);
}

// The rows of one record, and what their sales credit.
struct RecordSales {
  std::string record;
  std::vector<const ReportRow*> rows;
  std::vector<int32_t> counts;
  std::vector<std::string> authors;              // UTF-8, in the record's order
  std::vector<std::vector<Real6>> balances;      // per author: before, after each row
  std::string product;
  int32_t price = 0;
};

class Gathered : public SaleListener {
 public:
  explicit Gathered(RecordSales& sales) : s_(sales) {}
  Failure Header(const SaleHeader& h) override {
    s_.product = Utf8FromCp437(h.product);
    s_.price = h.price;
    return {};
  }
  Failure Author(std::string_view name, const Real6&, std::span<const Real6> balances) override {
    s_.authors.push_back(Utf8FromCp437(name));
    s_.balances.emplace_back(balances.begin(), balances.end());
    return {};
  }

 private:
  RecordSales& s_;
};

class ImportRun {
 public:
  ImportRun(CommandContext& c, std::string file, ReportColumns columns)
      : c_(c), file_(std::move(file)), columns_(std::move(columns)) {}

  int Preview() {
    std::vector<RecordSales> sales;
    if (int status = Checked(sales)) return status;
    std::map<std::string, long double> byAuthor;  // credit, by the author's name
    std::vector<std::string> authorOrder;
    for (RecordSales& s : sales) {
      TextStream stream;
      stream.Bind(RecordPath(s.record));
      stream.OpenRead();
      Gathered gathered(s);
      Failure f;
      if (!TakeLineFailure(f)) f = MakeSales(stream, nullptr, s.counts, gathered);
      if (f) return Refuse(FailureText(f) + "; the record cannot be sold from while it does not read cleanly (run "
                                            "tvkplaty check)");
    }
    // Each row in the file's order, with what it credits.
    std::vector<std::pair<const RecordSales*, size_t>> rows;
    for (const RecordSales& s : sales)
      for (size_t i = 0; i < s.rows.size(); ++i) rows.push_back({&s, i});
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.first->rows[a.second]->line < b.first->rows[b.second]->line; });
    for (const auto& [s, i] : rows) {
      const ReportRow& row = *s->rows[i];
      std::string head = ShownFileName(file_) + " line " + std::to_string(row.line) + ": " +
                         ShownRecordPath(s->record) + ", " + std::to_string(row.pieces) + " pieces";
      if (!row.ref.empty()) head += ", ref " + row.ref;
      if (!row.date.empty()) head += ", " + row.date;
      c_.out.Line(head);
      for (size_t a = 0; a < s->authors.size(); ++a)
        c_.out.Line("  " + s->authors[a] + ": credit " +
                    CrownsText(s->balances[a][i + 1].Value() - s->balances[a][i].Value()) + " Kc");
    }
    c_.out.Line("Per record:");
    for (const RecordSales& s : sales) {
      int64_t pieces = 0;
      for (int32_t n : s.counts) pieces += n;
      long double credit = 0;
      for (size_t a = 0; a < s.authors.size(); ++a) {
        const long double d = s.balances[a].back().Value() - s.balances[a].front().Value();
        credit += d;
        if (!byAuthor.count(s.authors[a])) authorOrder.push_back(s.authors[a]);
        byAuthor[s.authors[a]] += d;
      }
      c_.out.Line("  " + ShownRecordPath(s.record) + ": " + std::to_string(s.rows.size()) + (s.rows.size() == 1 ? " row, " : " rows, ") +
                  std::to_string(pieces) + " pieces, credit " + CrownsText(credit) + " Kc");
    }
    c_.out.Line("Per author:");
    for (const std::string& a : authorOrder) c_.out.Line("  " + a + ": credit " + CrownsText(byAuthor[a]) + " Kc");
    c_.out.Line("(dry run: nothing was changed)");
    return 0;
  }

 private:
  CommandContext& c_;
  std::string file_;
  ReportColumns columns_;
  std::vector<ReportRow> rows_;

  int Refuse(const std::string& message) {
    CommandFailure(c_, c_.command, message);
    return 1;
  }

  // The report read and every row checked and given its record; the exit
  // status when it is refused (its errors said), else 0.
  int Checked(std::vector<RecordSales>& sales) {
    std::string bytes;
    if (Failure e = ReadWholeFile(file_, bytes))
      return Refuse(ShownFileName(file_) + ": " + ErrorWords(e.code) + "; nothing was imported");
    CsvTable table;
    std::vector<ReportProblem> problems;
    if (auto e = ReadCsv(bytes, table)) problems.push_back({e->line, e->message});
    else ReadReport(table, columns_, rows_, problems);

    const RecordList list = ListRecords();
    std::multimap<std::string, std::string> byProduct;  // the product's key (AuthorKey) -> record
    bool productsRead = false;
    std::map<std::string, size_t> index;  // record -> its place in sales
    for (const ReportRow& row : rows_) {
      std::string record;
      if (!row.record.empty()) {
        for (const std::string& name : list.names)
          if (SameRecordName(name, row.record) && (record.empty() || name == row.record)) record = name;
        if (record.empty()) {
          problems.push_back({row.line, "no record \"" + ShownFileName(row.record) + "\" in DISKY/"});
          continue;
        }
      } else {
        if (!productsRead) {
          for (const std::string& name : list.names)
            WalkRecordFile(name, [&](const RecordHeader& h) { byProduct.insert({AuthorKey(h.name), name}); }, {});
          productsRead = true;
        }
        const auto [from, to] = byProduct.equal_range(AuthorKey(Cp437FromTyped(row.product)));
        if (from == to) {
          problems.push_back({row.line, "no record has the product \"" + row.product + "\""});
          continue;
        }
        if (std::next(from) != to) {
          problems.push_back({row.line, "the product \"" + row.product + "\" is the product of " +
                                            ShownRecordPath(from->second) + " and " +
                                            ShownRecordPath(std::next(from)->second) +
                                            "; name the record (a column record) instead"});
          continue;
        }
        record = from->second;
      }
      auto [it, fresh] = index.insert({record, sales.size()});
      if (fresh) sales.push_back(RecordSales{record, {}, {}, {}, {}, {}, 0});
      sales[it->second].rows.push_back(&row);
      sales[it->second].counts.push_back(row.pieces);
    }
    if (problems.empty()) return 0;
    std::stable_sort(problems.begin(), problems.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
    for (const ReportProblem& p : problems)
      c_.err.Line(ShownFileName(file_) + ":" + std::to_string(p.line) + ": error: " + p.message);
    return Refuse(std::to_string(problems.size()) + (problems.size() == 1 ? " error" : " errors") +
                  " in the report; nothing was imported");
  }
};

CommandStart StartImport(CommandContext& c, const ParsedArguments& args) {
  if (args.operands.size() != 1)
    return CommandStart::Misused({std::string(args.operands.empty() ? "too few" : "too many") +
                                  " arguments: tvkplaty import --dry-run [--columns MAPPING | --profile NAME] FILE"});
  auto refused = [&](const std::string& message) {
    CommandFailure(c, c.command, message);
    return CommandStart::Done(1);
  };
  ReportColumns columns;
  if (auto profile = args.Value("profile")) {
    std::string profiles;
    if (Failure e = ReadWholeFile(ProfilesPath, profiles))
      return refused(std::string(ProfilesPath) + ": " + ErrorWords(e.code) + " (the profile \"" +
                     ShownFileName(*profile) + "\" is looked for there)");
    const std::optional<std::string> mapping = ProfileMapping(profiles, *profile);
    if (!mapping) return refused(std::string(ProfilesPath) + " has no profile \"" + ShownFileName(*profile) + "\"");
    if (auto why = ApplyColumnMapping(*mapping, columns))
      return refused(std::string(ProfilesPath) + ", profile \"" + ShownFileName(*profile) + "\": " + *why);
  }
  if (auto mapping = args.Value("columns"))
    if (auto why = ApplyColumnMapping(*mapping, columns)) return CommandStart::Misused({"--columns: " + *why});
  if (!args.Has("dry-run"))
    return refused("this version only shows an import (--dry-run): the sales of a report are not put into the "
                   "records by it; nothing was changed");
  auto run = std::make_shared<ImportRun>(c, args.operands[0], columns);
  return CommandStart::Work([run] { return run->Preview(); }, Needs::ReadsAndWarns);
}

}  // namespace

const CommandEntry ImportCommand{"import",
                                 ImportSummary,
                                 ImportHelp,
                                 {{"dry-run"}, {"columns", true}, {"profile", true}},
                                 Needs::ReadsAndWarns,
                                 StartImport};
