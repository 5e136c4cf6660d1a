// tvkplaty import FILE: a distributor's sales report (sales/sales_report.h),
// every row a sale of its record as F4 makes it (sales/sale.h), checked
// whole before anything is done; --dry-run shows what it would credit.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <set>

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
#include "commands/import_journal.h"
#include "commands/output.h"
#include "commands/record_files.h"
#include "files/error_words.h"
#include "files/file_calls.h"
#include "files/file_io.h"
#include "journal/entry_hash.h"
#include "journal/journal_paths.h"
#include "journal/records_change.h"
#include "records/record_layout.h"
#include "records/rewrite.h"
#include "records/text_stream.h"
#include "sales/csv_table.h"
#include "sales/import_change.h"
#include "sales/sale.h"
#include "sales/sales_report.h"

const char* const ImportSummary = "import the sales of a distributor's CSV report, all of them or none";
const char* const ImportHelp =
    "Usage: tvkplaty import [--dry-run] [--force] [--columns MAPPING | --profile NAME] FILE\n"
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
    "The import is one change of every record it touches: all of its sales\n"
    "are made or none, whatever fails or stops it (an import interrupted after\n"
    "its commit point is completed by the next tvkplaty that changes records).\n"
    "It is journalled as one event, with the report's digest and every row's\n"
    "ref: the same report again, or a row whose ref an earlier import took, is\n"
    "refused, naming that import (its id and time); --force imports it all the\n"
    "same and says so. It prints what --dry-run shows and the import's id,\n"
    "which tvkplaty undo takes to reverse it.\n"
    "\n"
    "--dry-run prints each row's record, pieces and every author's credit, then\n"
    "the totals per record and per author, and changes nothing.\n"
    "\n"
    "Exit status: 0 imported (or shown), 1 refused or failed (nothing was\n"
    "changed unless the message says so), 2 a command line it cannot follow.\n"
    "\n"
    "Options:\n"
    "  --dry-run          show the sales and change nothing\n"
    "  --force            import a report that repeats an earlier import\n"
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
    // The bytes read before a failure stay in the caller's string, so the string is of use only
    // when the Failure returned is empty. The result of the close is dropped here, so that the
    // read's own failure is the one told.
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
  // These point into ImportRun::rows_, so that vector must neither grow nor go away while a
  // RecordSales is in use.
  std::vector<const ReportRow*> rows;
  // One number for each entry of rows, in the same order: counts[i] is the pieces of rows[i].
  std::vector<int32_t> counts;
  std::vector<std::string> authors;              // UTF-8, in the record's order
  // For n rows an author has n + 1 balances, and row i credits the difference of entries i + 1 and
  // i. With two rows and the balances 100, 130, 120 the credits are 30 and -10, and the last less
  // the first gives the record's 20.
  std::vector<std::vector<Real6>> balances;      // per author: before, after each row
  std::string product;
  int32_t price = 0;
};

// Collects for the preview what MakeSales reports of one record. It keeps a reference, so the
// RecordSales must outlive it, and it appends to authors and balances together, so that one index
// serves both.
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
    // The span only views the caller's balances, so they are copied to last until Says prints
    // them.
    s_.balances.emplace_back(balances.begin(), balances.end());
    return {};
  }

 private:
  RecordSales& s_;
};

// Words of an import made or previewed, from what its sales credit.
void Says(Output& out, const std::string& file, const std::vector<RecordSales>& sales) {
  std::map<std::string, long double> byAuthor;  // credit, by the author's name
  // The map would give the names in sorted order; this list keeps the order in which the records
  // first bring them up.
  std::vector<std::string> authorOrder;
  // Each row in the file's order, with what it credits.
  std::vector<std::pair<const RecordSales*, size_t>> rows;
  // The sales are grouped by record, while the report is to be shown line by line. Each pair is a
  // record and the place of a row within it, which finds the row as well as its balances.
  for (const RecordSales& s : sales)
    for (size_t i = 0; i < s.rows.size(); ++i) rows.push_back({&s, i});
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.first->rows[a.second]->line < b.first->rows[b.second]->line; });
  for (const auto& [s, i] : rows) {
    const ReportRow& row = *s->rows[i];
    std::string head = ShownFileName(file) + " line " + std::to_string(row.line) + ": " + ShownRecordPath(s->record) +
                       ", " + std::to_string(row.pieces) + " pieces";
    if (!row.ref.empty()) head += ", ref " + row.ref;
    if (!row.date.empty()) head += ", " + row.date;
    out.Line(head);
    for (size_t a = 0; a < s->authors.size(); ++a)
      out.Line("  " + s->authors[a] + ": credit " +
               CrownsText(s->balances[a][i + 1].Value() - s->balances[a][i].Value()) + " Kc");
  }
  out.Line("Per record:");
  for (const RecordSales& s : sales) {
    int64_t pieces = 0;
    for (int32_t n : s.counts) pieces += n;
    long double credit = 0;
    for (size_t a = 0; a < s.authors.size(); ++a) {
      // The last balance less the first is the sum of the credits of all the record's rows. Both
      // ends must exist, so an author's list may not be empty.
      const long double d = s.balances[a].back().Value() - s.balances[a].front().Value();
      credit += d;
      // The name is looked for before the sum is added, since the [] of the next line puts it into
      // the map; the other way round no name would reach authorOrder.
      if (!byAuthor.count(s.authors[a])) authorOrder.push_back(s.authors[a]);
      byAuthor[s.authors[a]] += d;
    }
    out.Line("  " + ShownRecordPath(s.record) + ": " + std::to_string(s.rows.size()) +
             (s.rows.size() == 1 ? " row, " : " rows, ") + std::to_string(pieces) + " pieces, credit " +
             CrownsText(credit) + " Kc");
  }
  out.Line("Per author:");
  for (const std::string& a : authorOrder) out.Line("  " + a + ": credit " + CrownsText(byAuthor[a]) + " Kc");
}

// Rows and records done, on standard error while it is a terminal and the
// import has taken more than a second.
class Progress {
 public:
  Progress(size_t rows, size_t records) : rows_(rows), records_(records), start_(std::chrono::steady_clock::now()) {
    shown_ = ::isatty(2) == 1;
  }
  ~Progress() {
    // The figures are rewritten on one line that has no line end; this ends it, so that what is
    // printed next starts on a line of its own. Nothing is put out when no figures were shown.
    if (said_) Put("\n");
  }
  void operator()(size_t rows, size_t records) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // Quiet for the first second, then at most one update in 100 ms, save that a call with all the
    // records done is shown at once. An update at 1.00 s makes one at 1.05 s be skipped, unless it
    // reports the last record.
    if (now - start_ < std::chrono::seconds(1) || (said_ && now - last_ < std::chrono::milliseconds(100) && records < records_))
      return;
    last_ = now;
    said_ = true;
    // The carriage return goes back to the start of the line, so that each update covers the one
    // before it.
    Put("\rtvkplaty import: " + std::to_string(rows) + " of " + std::to_string(rows_) + " rows, " +
        std::to_string(records) + " of " + std::to_string(records_) + " records");
  }

 private:
  size_t rows_, records_;
  std::chrono::steady_clock::time_point start_, last_;
  bool shown_ = false, said_ = false;
  static void Put(const std::string& text) { (void)!::write(2, text.data(), text.size()); }
};

// One run over one report. Preview and Import share Checked, which fills rows_ and groups them by
// record, and Says, which prints the credits. ReadWholeFile appends to bytes_ and the groups point
// into rows_, so an object serves for a single call of either.
class ImportRun {
 public:
  ImportRun(CommandContext& c, std::string file, ReportColumns columns, bool force)
      : c_(c), file_(std::move(file)), columns_(std::move(columns)), force_(force) {}

  // Works out the credits from records opened for reading only. Once is not called here, so the
  // sales are shown whether or not an earlier import took the same report.
  int Preview() {
    std::vector<RecordSales> sales;
    if (int status = Checked(sales)) return status;
    for (RecordSales& s : sales) {
      TextStream stream;
      stream.Bind(RecordPath(s.record));
      stream.OpenRead();
      Gathered gathered(s);
      Failure f;
      // MakeSales runs only when TakeLineFailure reports nothing; a failure of either kind ends up
      // in f and refuses the preview. Says comes after the loop, so no sale has been printed by
      // then.
      if (!TakeLineFailure(f)) f = MakeSales(stream, nullptr, s.counts, gathered);
      if (f) return Refuse(FailureText(f) + "; the record cannot be sold from while it does not read cleanly (run "
                                            "tvkplaty check)");
    }
    Says(c_.out, file_, sales);
    c_.out.Line("(dry run: nothing was changed)");
    return 0;
  }

  // Under the records lock, an interrupted operation settled: the import.
  int Import() {
    // Imported returns from several places; calling it from here leads each of those returns
    // through the AbandonRecordRewrite below.
    const int status = Imported();
    AbandonRecordRewrite();  // the lock, when the import did not reach its commit
    return status;
  }

 private:
  CommandContext& c_;
  std::string file_;
  ReportColumns columns_;
  bool force_ = false;
  std::string bytes_;
  std::vector<ReportRow> rows_;

  // Gives back the exit status 1, so that a caller can tell the failure and return in one
  // statement. Callers take 0 as leave to go on.
  int Refuse(const std::string& message) {
    CommandFailure(c_, c_.command, message);
    return 1;
  }

  static std::string Named(const EarlierImport& e) { return "import " + e.id + " of " + e.localTime; }

  // The report against the imports before it: the same report, or a ref an
  // earlier import took. Refused, or with --force said and named in head.
  int Once(const std::string& digest, std::vector<std::pair<std::string, std::string>>& head) {
    const ImportsKnown known = ReadImports();
    // When the earlier imports cannot be read, the report cannot be compared with them, and that
    // refuses it even with --force, which is looked at only further down.
    if (!known.failure.empty()) return Refuse(known.failure + "; nothing was imported");
    std::vector<std::string> found;
    // A set, so that an import met through the digest and again through several refs is named
    // once: three rows whose refs all came from one import add one id.
    std::set<std::string> earlier;
    if (auto same = known.byDigest.find(digest); same != known.byDigest.end()) {
      found.push_back(ShownFileName(file_) + ": %: this report was imported already, by " + Named(same->second) + " (" +
                      ShownFileName(same->second.label) + ")");
      earlier.insert(same->second.id);
    }
    for (const ReportRow& row : rows_) {
      // A ref is optional, and a row without one has nothing to compare; only the digest of the
      // whole report can show it as a repeat.
      if (row.ref.empty()) continue;
      auto took = known.byRef.find(row.ref);
      if (took == known.byRef.end()) continue;
      found.push_back(ShownFileName(file_) + ":" + std::to_string(row.line) + ": %: the ref " + row.ref +
                      " was imported already, by " + Named(took->second) + " (" + ShownFileName(took->second.label) +
                      " line " + std::to_string(took->second.line) + ")");
      earlier.insert(took->second.id);
    }
    // Nothing repeated: head stays without a "forced" field, even when --force was given.
    if (found.empty()) return 0;
    for (std::string& f : found) c_.err.Line(f.replace(f.find("%"), 1, force_ ? "warning" : "error"));
    if (!force_)
      return Refuse("the report repeats an earlier import; nothing was imported (--force imports it all the same)");
    std::string ids;
    for (const std::string& id : earlier) ids += (ids.empty() ? "" : " ") + id;
    // The head goes on to PrepareImport, so the repeated imports are passed along with the digest
    // and the counts. The ids are separated by single blanks.
    head.push_back({"forced", ids});
    CommandWarning(c_, "imported all the same (--force), though it repeats " + ids);
    return 0;
  }

  // The order matters: Checked fills bytes_ and rows_, Once needs both to compare the report with
  // earlier imports, and PrepareImport is reached only when neither has refused.
  int Imported() {
    std::vector<RecordSales> sales;
    if (int status = Checked(sales)) return status;
    // Taken over the file's bytes as read, not over the parsed rows: the same sales saved with
    // other line ends or another separator give another digest, and then only the refs can show
    // the repeat.
    const std::string digest = HashHex(bytes_);
    std::vector<std::pair<std::string, std::string>> head = {
        {"file-digest", digest}, {"rows", std::to_string(rows_.size())}, {"records", std::to_string(sales.size())}};
    if (int status = Once(digest, head)) return status;
    std::vector<ImportRecord> records;
    for (const RecordSales& s : sales) {
      // One ImportRecord for each entry of sales, in the same order. The loop after PrepareImport
      // counts on that order when it pairs done[i] with sales[i].
      ImportRecord r{s.record, {}};
      for (const ReportRow* row : s.rows) r.rows.push_back({row->line, row->pieces, row->ref, row->date});
      records.push_back(std::move(r));
    }
    RecordsChange change;
    std::vector<ImportedRecord> done;
    Progress progress(rows_.size(), records.size());
    // A failure here returns before Commit is called and before any sale is printed.
    if (CommitFailure f = PrepareImport(records, file_, head, std::time(nullptr), change, done,
                                        [&](size_t rows, size_t n) { progress(rows, n); }))
      return Refuse(CommitFailureText(f, "the import"));
    // The commit point is passed: every sale of the report is made.
    for (size_t i = 0; i < sales.size(); ++i) {
      RecordSales& s = sales[i];
      // Names are turned from code page 437 into UTF-8 just as Gathered does for the preview, so
      // that Says can serve both ways.
      for (const std::string& a : done[i].authors) s.authors.push_back(Utf8FromCp437(a));
      s.balances = done[i].balances;
    }
    const CommitFailure committed = change.Commit();
    Says(c_.out, file_, sales);
    c_.out.Line("Imported " + std::to_string(rows_.size()) + (rows_.size() == 1 ? " row" : " rows") + " into " +
                std::to_string(sales.size()) + (sales.size() == 1 ? " record" : " records") + " as import " +
                change.Id() + " (tvkplaty undo " + change.Id() + " takes it back).");
    if (committed) return Refuse(CommitFailureText(committed, "the import"));
    return 0;
  }

  // The report read and every row checked and given its record; the exit
  // status when it is refused (its errors said), else 0.
  int Checked(std::vector<RecordSales>& sales) {
    if (Failure e = ReadWholeFile(file_, bytes_))
      return Refuse(ShownFileName(file_) + ": " + ErrorWords(e.code) + "; nothing was imported");
    CsvTable table;
    // Problems are gathered, not returned at the first one, so that one run names all the bad rows
    // it finds. When the CSV itself cannot be parsed, ReadReport is not called, rows_ stays empty
    // and the loop over the rows does nothing.
    std::vector<ReportProblem> problems;
    if (auto e = ReadCsv(bytes_, table)) problems.push_back({e->line, e->message});
    else ReadReport(table, columns_, rows_, problems);

    const RecordList list = ListRecords();
    // Several file names may share one key, so each key holds a list of them.
    std::map<std::string, std::vector<std::string>> byName;  // RecordKey -> the records of that name
    for (const std::string& name : list.names) byName[RecordKey(name)].push_back(name);
    // A multimap, because two records may have the same product; a plain map would keep one of
    // them and hide that the row is ambiguous.
    std::multimap<std::string, std::string> byProduct;  // the product's key (AuthorKey) -> record
    // The record files are walked at the first row that names a product and not again. A report
    // that names every row by its record opens none of them here.
    bool productsRead = false;
    std::map<std::string, size_t> index;  // record -> its place in sales
    for (const ReportRow& row : rows_) {
      std::string record;
      if (!row.record.empty()) {
        // The first name with the row's key is taken, and one spelled exactly as in the row
        // replaces it. With two names under one key, the row thus gets the one it spells out, or
        // the first listed if it spells neither.
        if (auto named = byName.find(RecordKey(row.record)); named != byName.end())
          for (const std::string& name : named->second)
            if (record.empty() || name == row.record) record = name;
        if (record.empty()) {
          // The row gets no place in sales, but the loop goes on to check the rows after it.
          problems.push_back({row.line, "no record \"" + ShownFileName(row.record) + "\" in DISKY/"});
          continue;
        }
      } else {
        if (!productsRead) {
          for (const std::string& name : list.names)
            WalkRecordFile(name, [&](const RecordHeader& h) { byProduct.insert({AuthorKey(h.name), name}); }, {});
          productsRead = true;
        }
        // Header names are in code page 437, so the typed UTF-8 is converted before its key is
        // made; both sides of the comparison then go through AuthorKey in the same encoding.
        const auto [from, to] = byProduct.equal_range(AuthorKey(Cp437FromTyped(row.product)));
        if (from == to) {
          problems.push_back({row.line, "no record has the product \"" + row.product + "\""});
          continue;
        }
        // The range is known not to be empty here, so stepping once past from is allowed. A second
        // entry means the product does not settle the record; the message names the first two,
        // however many there are.
        if (std::next(from) != to) {
          problems.push_back({row.line, "the product \"" + row.product + "\" is the product of " +
                                            ShownRecordPath(from->second) + " and " +
                                            ShownRecordPath(std::next(from)->second) +
                                            "; name the record (a column record) instead"});
          continue;
        }
        record = from->second;
      }
      // insert leaves an entry that is already there alone and returns it, so it->second is the
      // record's place either way. Rows for A, B, A get the places 0, 1, 0: sales then has two
      // entries, the first with two rows.
      auto [it, fresh] = index.insert({record, sales.size()});
      if (fresh) sales.push_back(RecordSales{record, {}, {}, {}, {}, {}, 0});
      // rows_ is complete by now and is not added to again, so the address stays good for as long
      // as the run lives.
      sales[it->second].rows.push_back(&row);
      sales[it->second].counts.push_back(row.pieces);
    }
    // sales may be partly filled when there are problems, so a caller may use it only after a 0.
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
                                  " arguments: tvkplaty import [--dry-run] [--force] [--columns MAPPING | --profile "
                                  "NAME] FILE"});
  // For trouble with the profile, which ends the command with status 1; a wrong command line goes
  // through Misused instead.
  auto refused = [&](const std::string& message) {
    CommandFailure(c, c.command, message);
    return CommandStart::Done(1);
  };
  ReportColumns columns;
  // The profile's mapping is applied first and that of --columns after it, to the same columns, so
  // both take part when both are given. A bad mapping is a failure when it comes from the profiles
  // file, but a misuse when it was typed.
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
  // Shared, because the work runs after this function has returned: the lambda's copy of the
  // pointer keeps the run, and the rows its sales point to, alive until then.
  auto run = std::make_shared<ImportRun>(c, args.operands[0], columns, args.Has("force"));
  // Returns before start.lock is set, so a dry run does not take the records lock here, and it
  // asks for ReadsAndWarns in place of the RewritesRecord in the command's entry.
  if (args.Has("dry-run")) return CommandStart::Work([run] { return run->Preview(); }, Needs::ReadsAndWarns);
  CommandStart start = CommandStart::Work([run] { return run->Import(); });
  // Kept apart from the work, since Import counts on the lock being held when it starts. An empty
  // Refusal means that it was taken.
  start.lock = [] {
    if (Failure e = LockRecords()) return Refusal{LockFailureText(e, "DISKY/")};
    return Refusal{};
  };
  return start;
}

}  // namespace

// The options marked true are those read with args.Value, which take a value; the other two are
// only asked for with args.Has. RewritesRecord is what the command needs unless StartImport says
// otherwise, as it does for --dry-run.
const CommandEntry ImportCommand{"import",
                                 ImportSummary,
                                 ImportHelp,
                                 {{"dry-run"}, {"force"}, {"columns", true}, {"profile", true}},
                                 Needs::RewritesRecord,
                                 StartImport};
