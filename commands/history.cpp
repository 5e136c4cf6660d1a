// tvkplaty history [RECORD...] [--from DATE] [--to DATE] [--csv]: the
// journal's events, oldest first.
//
//   WHEN                 EVENT        PIECES          AMOUNT  RECORD / AUTHOR
//   2026-12-23 14:05:09  sale            125         5297.07  DISKY/ATLAS
//                                                    4062.50    Jan Novak
//                                                    1234.57    Eva Mala
//   2026-12-24 09:07:03  payout                      5186.00  DISKY/ATLAS
//                                                    4012.00    Jan Novak
//                                                    1174.00    Eva Mala
//
// A sale's amounts are what it credited (each author's new balance less the
// old, rounded to the haler; the event's line their sum); a payout's are what
// it paid. The columns have fixed widths and the names come last, so that the
// table streams: a journal of any length is listed in constant memory.
#include <cstdio>
#include <string>
#include <vector>

#include "commands/arguments.h"
#include "commands/command.h"
#include "commands/haler.h"
#include "commands/history_summary.h"
#include "commands/journal_events.h"
#include "commands/output.h"
#include "commands/record_files.h"
#include "records/recovery.h"

const char* const HistorySummary = "list the journal's sales, payouts and new records";

const char* const HistoryHelp =
    "Usage: tvkplaty history [RECORD...] [--from DATE] [--to DATE] [--csv]\n"
    "\n"
    "Lists the events of the journal (DISKY/.tvkplaty/journal), oldest first:\n"
    "records created, sales, payouts and the recovery of an interrupted\n"
    "operation, of every record or of the RECORDs named (NAME or DISKY/NAME).\n"
    "For a sale it shows the pieces and what each author was credited, for a\n"
    "payout what each author was paid; the event's own line has their sum.\n"
    "DATE is YYYY-MM-DD in local time; --to includes its day.\n"
    "\n"
    "With --csv, the same as CSV (RFC 4180, UTF-8), one row per author, after\n"
    "the header line\n"
    "\n"
    "  time,record,event,pieces,paid,author,credit,payout,note\n"
    "\n"
    "time is YYYY-MM-DD HH:MM:SS local time; event is create, sale, payout or\n"
    "recovery; pieces the pieces of a sale; paid the total of a payout in whole\n"
    "crowns; credit an author's credit from a sale in crowns with 2 decimals;\n"
    "payout an author's payout in whole crowns; note the statement's archive\n"
    "name of a payout, or what a recovery did.\n"
    "\n"
    "Changes no record. Listing the whole journal (no RECORD, no date), it\n"
    "keeps a summary of it beside it, DISKY/.tvkplaty/history.table (and\n"
    "history.csv), so that the next listing reads only what was added since;\n"
    "it is made anew when the journal does not agree with it, and deleting it\n"
    "loses nothing.\n"
    "\n"
    "Exit status: 0 listed, 1 the journal could not be read, 2 a command line\n"
    "it cannot follow.\n"
    "\n"
    "Options:\n"
    "  --from DATE  events from this day on\n"
    "  --to DATE    events up to this day, included\n"
    "  --csv        write CSV\n"
    "  -h, --help   show this help\n";

namespace {

std::string DateText(const CivilDate& d) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

const char* EventWord(JournalEvent::Kind kind) {
  switch (kind) {
    case JournalEvent::Kind::Create: return "create";
    case JournalEvent::Kind::Sale: return "sale";
    case JournalEvent::Kind::Payout: return "payout";
    case JournalEvent::Kind::Recovery: return "recovery";
  }
  return "";
}

// What a recovery did, in words.
std::string RecoveryNote(const JournalEvent& e) {
  std::string note = e.settledKind.empty() ? "an operation" : e.settledKind;
  if (e.outcome == "finished")
    note += " finished";
  else if (e.outcome == "not-made")
    note += " not made";
  else if (e.outcome == "changed-by-hand")
    note += " left alone: the record was changed by hand";
  else
    note += " " + e.outcome;
  if (!e.statement.empty()) note += ", statement " + e.statement;
  return note;
}

void Pad(std::string& line, size_t width) {
  if (line.size() < width) line.append(width - line.size(), ' ');
}

void RightAligned(std::string& line, const std::string& text, size_t width) {
  if (text.size() < width) line.append(width - text.size(), ' ');
  line += text;
}

// Column widths of the table for a person.
constexpr size_t WhenWidth = 19, EventWidth = 8, PiecesWidth = 11, AmountWidth = 15;

// The listing, written to out and, when given, to the summary too.
class Listing {
 public:
  Listing(Output& out, bool csv, ListingSummary* summary) : out_(out), csv_(csv), summary_(summary) {}

  void Header() {
    if (csv_) {
      row_.Field("time").Field("record").Field("event").Field("pieces").Field("paid");
      row_.Field("author").Field("credit").Field("payout").Field("note");
      text_ += row_.Take();
    } else {
      std::string head = "WHEN";
      Pad(head, WhenWidth + 2);
      head += "EVENT";
      Pad(head, WhenWidth + 2 + EventWidth);
      RightAligned(head, "PIECES", PiecesWidth);
      RightAligned(head, "AMOUNT", AmountWidth + 1);
      head += "  RECORD / AUTHOR";
      text_ += head;
      text_ += '\n';
    }
  }

  void Event(const JournalEvent& e) {
    credits_.clear();
    Haler total;
    if (e.kind == JournalEvent::Kind::Sale) {
      for (const JournalEventAuthor& a : e.authors) {
        credits_.push_back(Haler::RoundedExtended(a.after.Value() - a.before.Value()));
        total += credits_.back();
      }
    }
    const std::string when = e.date + " " + e.time;
    std::string note;
    if (e.kind == JournalEvent::Kind::Payout) note = e.statement.empty() ? "" : "statement " + e.statement;
    if (e.kind == JournalEvent::Kind::Recovery) note = RecoveryNote(e);
    record_.clear();
    AppendUtf8FromCp437(record_, e.record);
    if (csv_)
      Csv(e, when, note);
    else
      Person(e, when, note, total);
  }

 private:
  void Csv(const JournalEvent& e, const std::string& when, const std::string& note) {
    auto common = [&] {
      row_.Field(when).Field(record_).Field(EventWord(e.kind));
      row_.Field(e.kind == JournalEvent::Kind::Sale ? e.pieces : "");
      row_.Field(e.kind == JournalEvent::Kind::Payout ? e.paidTotal : "");
    };
    if (e.authors.empty()) {
      common();
      row_.Field("").Field("").Field("").Field(note);
      text_ += row_.Take();
    }
    for (size_t i = 0; i < e.authors.size(); ++i) {
      const JournalEventAuthor& a = e.authors[i];
      common();
      name_.clear();
      AppendUtf8FromCp437(name_, a.name);
      row_.Field(name_);
      row_.Field(e.kind == JournalEvent::Kind::Sale ? credits_[i].Text() : "");
      row_.Field(e.kind == JournalEvent::Kind::Payout ? std::to_string(a.paid) : "");
      row_.Field(note);
      text_ += row_.Take();
      Drain();
    }
    Drain();
  }

  void Person(const JournalEvent& e, const std::string& when, const std::string& note, const Haler& total) {
    std::string line = when;
    Pad(line, WhenWidth + 2);
    line += EventWord(e.kind);
    Pad(line, WhenWidth + 2 + EventWidth);
    RightAligned(line, e.kind == JournalEvent::Kind::Sale ? e.pieces : "", PiecesWidth);
    std::string amount;
    if (e.kind == JournalEvent::Kind::Sale) amount = total.Text();
    if (e.kind == JournalEvent::Kind::Payout) amount = e.paidTotal + ".00";
    RightAligned(line, amount, AmountWidth + 1);
    line += "  DISKY/";
    line += record_;
    if (!note.empty()) line += " (" + note + ")";
    text_ += line;
    text_ += '\n';
    for (size_t i = 0; i < e.authors.size(); ++i) {
      const JournalEventAuthor& a = e.authors[i];
      line.assign(WhenWidth + 2 + EventWidth + PiecesWidth, ' ');
      amount.clear();
      if (e.kind == JournalEvent::Kind::Sale) amount = credits_[i].Text();
      if (e.kind == JournalEvent::Kind::Payout) amount = std::to_string(a.paid) + ".00";
      RightAligned(line, amount, AmountWidth + 1);
      line += "    ";
      AppendUtf8FromCp437(line, a.name);
      text_ += line;
      text_ += '\n';
      Drain();
    }
    Drain();
  }

  void Drain() {
    if (text_.size() < (1 << 16)) return;
    Send();
  }

  void Send() {
    out_.Write(text_);
    if (summary_ != nullptr) summary_->Add(text_);
    text_.clear();
  }

 public:
  void Finish() { Send(); }

 private:
  Output& out_;
  bool csv_;
  ListingSummary* summary_;
  CsvRow row_;
  std::string text_, record_, name_;
  std::vector<Haler> credits_;
};

}  // namespace

int HistoryCommand(CommandContext& context) {
  const ParsedArguments args = ParseArguments(context.words, {{"from", true}, {"to", true}, {"csv"}});
  if (args.help) {
    context.out.Write(HistoryHelp);
    return 0;
  }
  const DateRange range = DateRangeArgument(args);
  const std::vector<std::string> names = RecordArguments(args.operands);
  const std::string from = range.from ? DateText(*range.from) : "";
  const std::string to = range.to ? DateText(*range.to) : "";

  RecordsReadLock lock;
  std::string why;
  if (!lock.Take(why)) {
    CommandFailure(context, "history", why);
    return 1;
  }
  if (const std::string warning = UnsettledOperationWarning(); !warning.empty())
    context.err.Line("tvkplaty history: warning: " + warning);

  const bool csv = args.Has("csv");
  // The whole journal listed: the summary's listing, then what came since.
  const bool whole = from.empty() && to.empty() && names.empty();
  ListingSummary summary(csv);
  int64_t start = 0, startLine = 1;
  bool copied = false;
  if (whole && summary.Load()) {
    start = summary.Covered();
    startLine = summary.CoveredLine();
    copied = summary.CopyTo(context.out);
    if (!copied) start = 0, startLine = 1;
  }
  const bool writing = whole && summary.BeginWriting();
  Listing listing(context.out, csv, writing ? &summary : nullptr);
  if (!copied) listing.Header();
  const JournalScan scan = ScanJournal(
      [&](const JournalEvent& e) {
        if (!from.empty() && e.date < from) return;
        if (!to.empty() && e.date > to) return;
        if (!names.empty() && !ContainsRecord(names, e.record)) return;
        listing.Event(e);
      },
      [&](const JournalProblem& problem) { context.err.Line("tvkplaty history: warning: " + problem.text); },
      JournalPath, start, startLine);
  listing.Finish();
  // A summary only of a journal read without a problem: the warnings of a
  // damaged entry come again at every listing.
  if (writing && !scan.failed && scan.problems == 0)
    summary.Commit(scan.wholeEnd, scan.wholeEndLine);
  else
    summary.Abandon();
  if (scan.failed) {
    CommandFailure(context, "history", scan.failure);
    return 1;
  }
  return 0;
}
