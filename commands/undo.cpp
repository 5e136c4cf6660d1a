// tvkplaty undo IMPORT-ID: an import taken back while none of its records
// has changed since, every record given back its content before the import
// (kept under DISKY/.tvkplaty/imports/ID/), as one change of them all
// (journal/records_change.h), journalled as an entry of kind "undo":
//
//   undoes        the import's id
//   records       how many records it gives back
//   for each record its group (record, from: the kept content, digest-before:
//   what the import left, digest-after: what it found), then price,
//   sold-before and sold-after (the import's, the other way round), pieces
//   (the import's pieces of the record, negated), authors (how many), and an
//   author line for each: the share, the balance the import left and the one
//   it found.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands/amounts.h"
#include "commands/arguments.h"
#include "commands/change_words.h"
#include "commands/command.h"
#include "commands/import_journal.h"
#include "commands/journal_events.h"
#include "commands/output.h"
#include "commands/record_files.h"
#include "journal/records_change.h"
#include "numbers/number_forms.h"
#include "records/content_digest.h"
#include "records/record_layout.h"
#include "records/record_set.h"
#include "records/rewrite.h"

const char* const UndoSummary = "take back an import while none of its records has changed since";
const char* const UndoHelp =
    "Usage: tvkplaty undo IMPORT-ID\n"
    "\n"
    "Takes back the import IMPORT-ID (the id tvkplaty import printed, and\n"
    "tvkplaty history shows): every record it sold gets back its exact content\n"
    "before the import, kept for this in DISKY/.tvkplaty/imports/IMPORT-ID/, so\n"
    "that the authors' balances and the pieces sold are what they were. All of\n"
    "the records are given back or none, whatever fails or stops it; the undo is\n"
    "journalled as an event of its own, which history, owed, author-statement\n"
    "and export show as the import's sales reversed. The report and its refs\n"
    "may be imported again afterwards.\n"
    "\n"
    "It is refused, and changes nothing, when one of the import's records has\n"
    "changed since (a sale, a payout, an edit, another import: it names that\n"
    "change), when a record or its kept content is not what the journal says,\n"
    "and for an id the journal has no import of or an import undone already.\n"
    "\n"
    "Exit status: 0 undone, 1 refused or failed (nothing was changed unless the\n"
    "message says so), 2 a command line it cannot follow.\n"
    "\n"
    "Options:\n"
    "  -h, --help   show this help\n";

namespace {

// What the import did to one record: the state before its first row and
// after its last.
struct Reversed {
  ChangedRecord change;  // the import's: its digests before and after
  std::string kept;      // where its content before is kept
  std::string price, soldBefore, soldAfter;
  int64_t pieces = 0;
  std::vector<JournalEventAuthor> authors;  // before: at the first row, after: at the last
};

// The import's records, in its order, from its entry; false when its
// figures do not read.
bool ReversedRecords(const JournalEntry& import, std::vector<Reversed>& out) {
  std::vector<JournalEvent> rows;
  if (!RecordsChangeEvents(import, rows)) return false;
  const std::vector<ChangedRecord> records = ChangedRecords(import);
  size_t at = 0;
  for (size_t n = 0; n < records.size(); ++n) {
    Reversed r{records[n], KeptEarlierPath(import.id, n + 1), {}, {}, {}, 0, {}};
    if (at >= rows.size() || rows[at].record != records[n].record) return false;
    r.price = rows[at].price;
    r.soldBefore = rows[at].soldBefore;
    r.authors = rows[at].authors;
    for (; at < rows.size() && rows[at].record == records[n].record; ++at) {
      int64_t pieces = 0;
      if (!ParseCount(rows[at].pieces[0] == '-' ? rows[at].pieces.substr(1) : rows[at].pieces, pieces)) return false;
      r.pieces += rows[at].pieces[0] == '-' ? -pieces : pieces;
      r.soldAfter = rows[at].soldAfter;
      if (rows[at].authors.size() != r.authors.size()) return false;
      for (size_t a = 0; a < r.authors.size(); ++a) r.authors[a].after = rows[at].authors[a].after;
    }
    out.push_back(std::move(r));
  }
  return at == rows.size();
}

// The record a later change has in common with the import, for its words.
std::string CommonRecord(const JournalEntry& later, const std::vector<Reversed>& records) {
  std::vector<std::string> names{later.record};
  if (IsRecordsChange(later.kind))
    for (const ChangedRecord& c : ChangedRecords(later)) names.push_back(c.record);
  for (const std::string& name : names)
    for (const Reversed& r : records)
      if (SameRecordName(name, r.change.record)) return r.change.record;
  return later.record;
}

class UndoRun {
 public:
  UndoRun(CommandContext& c, std::string id) : c_(c), id_(std::move(id)) {}

  // Under the records lock, an interrupted operation settled.
  int Undo() {
    const int status = Undone();
    AbandonRecordRewrite();  // the lock, when the undo did not reach its commit
    return status;
  }

 private:
  CommandContext& c_;
  std::string id_;

  int Refuse(const std::string& message) {
    CommandFailure(c_, c_.command, message);
    return 1;
  }

  int Undone() {
    const std::string shownId = EscapedText(id_);
    const ImportsKnown known = ReadImports(id_);
    if (!known.failure.empty()) return Refuse(known.failure + "; nothing was changed");
    if (!known.found) return Refuse("the journal has no import " + shownId + "; nothing was changed");
    const JournalEntry& import = known.entry;
    const std::string named = "import " + shownId + " of " + import.localTime + " (" + ShownFileName(import.record) + ")";
    if (known.undone) return Refuse(named + " was undone already; nothing was changed");
    std::vector<Reversed> records;
    if (!ReversedRecords(import, records))
      return Refuse("the journal's entry of " + named + " cannot be read (run tvkplaty check); nothing was changed");
    if (!known.later.kind.empty()) {
      const JournalEntry& later = known.later;
      return Refuse(named + " cannot be undone: " + ShownRecordPath(CommonRecord(later, records)) +
                    " has changed since, by the " + EscapedText(later.kind) + " " + EscapedText(later.id) + " of " +
                    EscapedText(later.localTime) + "; nothing was changed");
    }
    // Every record as the import left it, every kept content as it found it.
    for (const Reversed& r : records) {
      const std::string path = RecordPath(r.change.record), shown = ShownRecordPath(r.change.record);
      std::string target, now, kept;
      if (Failure e = RecordTarget(path, target)) return Refuse(FailureText(e) + "; nothing was changed");
      if (Failure e = DigestOfFile(path, now)) return Refuse(FailureText(e) + "; nothing was changed");
      if (now != r.change.after)
        return Refuse(named + " cannot be undone: " + shown +
                      " is not what the import left (changed outside tvkplaty since); nothing was changed");
      if (Failure e = DigestOfFile(r.kept, kept)) return Refuse(FailureText(e) + "; nothing was changed");
      if (kept != r.change.before)
        return Refuse(named + " cannot be undone: the content of " + shown + " before it, kept as " + r.kept + ", " +
                      (kept == "none" ? "is missing" : "is not the one the import found") + "; nothing was changed");
    }
    RecordsChange change;
    if (CommitFailure f = Prepare(change, import, records)) {
      if (f.state == StepState::NotMade) change.Abandon();
      return Refuse(CommitFailureText(f, "the undo"));
    }
    // The commit point is passed: the records are given back.
    const CommitFailure committed = change.Commit();
    Says(records);
    c_.out.Line("Undid " + named + ": " + std::to_string(records.size()) +
                (records.size() == 1 ? " record" : " records") + " back as before it, as undo " + change.Id() + ".");
    if (committed) return Refuse(CommitFailureText(committed, "the undo"));
    return 0;
  }

  CommitFailure Prepare(RecordsChange& change, const JournalEntry& import, const std::vector<Reversed>& records) {
    auto written = [&]() -> Failure {
      if (auto e = change.Begin("undo", import.record, std::time(nullptr), false)) return e;
      if (auto e = change.Field("undoes", import.id)) return e;
      if (auto e = change.Field("records", std::to_string(records.size()))) return e;
      for (const Reversed& r : records) {
        if (auto e = change.Record({r.change.record, r.kept, r.change.after, r.change.before})) return e;
        if (auto e = change.Field("price", r.price)) return e;
        if (auto e = change.Field("sold-before", r.soldAfter)) return e;
        if (auto e = change.Field("sold-after", r.soldBefore)) return e;
        if (auto e = change.Field("pieces", std::to_string(-r.pieces))) return e;
        if (auto e = change.Field("authors", std::to_string(r.authors.size()))) return e;
        for (const JournalEventAuthor& a : r.authors)
          if (auto e = change.AuthorLine(a.name, ExponentForm(a.share), ExponentForm(a.after), ExponentForm(a.before)))
            return e;
      }
      return {};
    };
    if (Failure f = written()) return {f, StepState::NotMade};
    return change.Prepare();
  }

  // Per record what was taken back, and per author.
  void Says(const std::vector<Reversed>& records) {
    std::map<std::string, long double> byAuthor;
    std::vector<std::string> order;
    c_.out.Line("Per record:");
    for (const Reversed& r : records) {
      long double credit = 0;
      for (const JournalEventAuthor& a : r.authors) {
        const long double d = a.before.Value() - a.after.Value();
        credit += d;
        const std::string name = Utf8FromCp437(a.name);
        if (!byAuthor.count(name)) order.push_back(name);
        byAuthor[name] += d;
      }
      c_.out.Line("  " + ShownRecordPath(r.change.record) + ": " + std::to_string(-r.pieces) + " pieces, credit " +
                  CrownsText(credit) + " Kc");
    }
    c_.out.Line("Per author:");
    for (const std::string& a : order) c_.out.Line("  " + a + ": credit " + CrownsText(byAuthor[a]) + " Kc");
  }
};

CommandStart StartUndo(CommandContext& c, const ParsedArguments& args) {
  if (args.operands.size() != 1)
    return CommandStart::Misused(
        {std::string(args.operands.empty() ? "too few" : "too many") + " arguments: tvkplaty undo IMPORT-ID"});
  auto run = std::make_shared<UndoRun>(c, args.operands[0]);
  CommandStart start = CommandStart::Work([run] { return run->Undo(); });
  start.lock = [] {
    if (Failure e = LockRecords()) return Refusal{LockFailureText(e, "DISKY/")};
    return Refusal{};
  };
  return start;
}

}  // namespace

const CommandEntry UndoCommand{"undo", UndoSummary, UndoHelp, {}, Needs::RewritesRecord, StartUndo};
