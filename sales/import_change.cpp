/*
 * Carries out an import record by record inside one journalled change. Each record is sold into a
 * numbered new file while a listener gathers the results, then its earlier content is kept, its
 * group is opened in the journal and its lines are written. The gathering is needed because the
 * sale tells each author with all balances at once, while the journal wants each row with all its
 * authors. Only when every record has passed is the change prepared.
 */
#include "sales/import_change.h"

#include "numbers/number_forms.h"
#include "records/content_digest.h"
#include "records/record_layout.h"
#include "records/record_set.h"
#include "records/text_stream.h"
#include "sales/sale.h"

namespace {

// What the sales of a record tell, kept until the record is done.
class Gathered : public SaleListener {
 public:
  explicit Gathered(ImportedRecord& into) : r_(into) {}
  Failure Header(const SaleHeader& h) override {
    r_.product = h.product;
    r_.price = h.price;
    // The span looks into a vector that lives only as long as the sale, so the values are copied.
    r_.sold.assign(h.sold.begin(), h.sold.end());
    return {};
  }
  Failure Author(std::string_view name, const Real6& share, std::span<const Real6> balances) override {
    r_.authors.emplace_back(name);
    r_.balances.emplace_back(balances.begin(), balances.end());
    shares.push_back(share);
    return {};
  }
  std::vector<Real6> shares;

 private:
  ImportedRecord& r_;
};

// The record's lines after its group's first ones.
Failure RecordLines(RecordsChange& change, const ImportRecord& record, const ImportedRecord& r,
                    const std::vector<Real6>& shares) {
  if (auto e = change.Field("price", IntegerText(r.price))) return e;
  if (auto e = change.Field("sold-before", FixedForm(r.sold[0].Value(), 0))) return e;
  if (auto e = change.Field("authors", std::to_string(r.authors.size()))) return e;
  // An author's share is the same in every row, so its form is made once and used again.
  std::vector<std::string> shareForms;
  for (const Real6& s : shares) shareForms.push_back(ExponentForm(s));
  for (size_t i = 0; i < record.rows.size(); ++i) {
    const ImportRow& row = record.rows[i];
    if (auto e = change.Field("row", std::to_string(row.line))) return e;
    if (!row.ref.empty())
      if (auto e = change.Field("ref", row.ref)) return e;
    if (!row.date.empty())
      if (auto e = change.Field("date", row.date)) return e;
    if (auto e = change.Field("pieces", IntegerText(row.pieces))) return e;
    // Index 0 is the state before the first row, so row i goes from i to i + 1. With 100 sold and
    // rows of 5 and 3 pieces, sold holds 100, 105, 108, and the second row writes 108.
    if (auto e = change.Field("sold-after", FixedForm(r.sold[i + 1].Value(), 0))) return e;
    for (size_t a = 0; a < r.authors.size(); ++a)
      if (auto e = change.AuthorLine(r.authors[a], shareForms[a], ExponentForm(r.balances[a][i]),
                                     ExponentForm(r.balances[a][i + 1])))
        return e;
  }
  return {};
}

// One record: its new content written and synced, its content before kept,
// its lines given.
Failure ImportOne(RecordsChange& change, const ImportRecord& record, size_t n, ImportedRecord& r) {
  const std::string path = RecordPath(record.record);
  std::string target, before, after;
  if (auto e = RecordTarget(path, target)) return e;
  if (auto e = DigestOfFile(path, before)) return e;
  // A digest of "none" is turned into failure 2 here, before a new file is created for the record.
  if (before == "none") return {2, path, 0, "record"};
  TextStream in, out;
  in.Bind(path);
  if (auto e = CreateNewContent(out, ImportNewPath(n))) return e;
  in.OpenRead();
  Failure f;
  // OpenRead returns nothing; a failure to open is left pending and has to be fetched before the
  // sale reads.
  if (TakeLineFailure(f)) return f;
  std::vector<int32_t> counts;
  for (const ImportRow& row : record.rows) counts.push_back(row.pieces);
  Gathered gathered(r);
  // Authors may be gathered on a worker, but MakeSales finishes its workers before it returns, so
  // r and the shares are complete when RecordLines reads them.
  if ((f = MakeSales(in, &out, counts, gathered))) return f;
  if (auto e = FinishNewContent(in, out, target)) return e;
  if (auto e = KeepContent(target, ImportEarlierPath(n))) return e;
  if (auto e = DigestOfFile(ImportNewPath(n), after)) return e;
  if (auto e = change.Record({record.record, ImportNewPath(n), before, after})) return e;
  return RecordLines(change, record, r, gathered.shares);
}

}  // namespace

CommitFailure PrepareImport(const std::vector<ImportRecord>& records, std::string_view label,
                      const std::vector<std::pair<std::string, std::string>>& head, std::time_t when,
                      RecordsChange& change, std::vector<ImportedRecord>& done, const ImportProgress& progress) {
  // One slot for each record is made up front, at the same index as its record; after a failure
  // the slots from the failed record on may be partly filled or empty.
  done.assign(records.size(), ImportedRecord{});
  auto failed = [&](Failure f) {
    change.Abandon();
    return CommitFailure{f, StepState::NotMade};
  };
  if (auto e = change.Begin("import", label, when, true)) return failed(e);
  for (const auto& [key, value] : head)
    if (auto e = change.Field(key, value)) return failed(e);
  size_t rows = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (Failure f = ImportOne(change, records[i], i + 1, done[i])) return failed(f);
    rows += records[i].rows.size();
    if (progress) progress(rows, i + 1);
  }
  if (CommitFailure f = change.Prepare()) {
    // The change is abandoned only when the step was certainly not made. In any other state it is
    // left in place for recovery to decide.
    if (f.state == StepState::NotMade) change.Abandon();
    return f;
  }
  return {};
}
