// tvkplaty owed [RECORD...] [--from DATE] [--to DATE] [--csv]: what is owed to
// every author now, across all records, and what was paid out in a period.
//
//   AUTHOR       RECORDS      OWED  PAID 2026-01-01..2026-12-31
//   Eva Mala     ATLAS, HRA  86.67                         1005
//   Jan Novak    ATLAS       65.00                        16510
//   TOTAL                   151.67                        17515
//
// Authors are matched by their name as written. What is owed is the sum of
// the author's balances, each rounded to the haler on its own, so that it is
// the figure the accounting books of export --ledger give.
#include <cerrno>
#include <ctime>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "commands/arguments.h"
#include "commands/author_match.h"
#include "commands/command.h"
#include "commands/haler.h"
#include "commands/journal_events.h"
#include "commands/output.h"
#include "commands/record_files.h"
#include "journal/journal_paths.h"
#include "journal/recovery.h"

const char* const OwedSummary = "list what is owed to every author and what was paid out";

// The defaults and exit statuses told here are set in StartOwed and Owed, so this text has to
// change with them.
const char* const OwedHelp =
    "Usage: tvkplaty owed [RECORD...] [--from DATE] [--to DATE] [--author NAME] [--csv [--bom]]\n"
    "\n"
    "Lists every author of the records in DISKY/ (or of the RECORDs named),\n"
    "matched by the name as written, with the records the author shares in,\n"
    "the balance owed now (the sum of the author's balances in those records,\n"
    "each rounded to 2 decimals) and, from the journal, the total paid out to\n"
    "the author in the period (by default the current calendar year), and a\n"
    "total line. An author paid in the period who is in no record now is listed\n"
    "too. DATE is YYYY-MM-DD or D.M.YYYY, local time; --to includes its day.\n"
    "With --author, only the author NAME finds: without regard to the case of\n"
    "letters and to their marks, a name as it is written first (a name that\n"
    "matches two authors, or none, is refused with the authors meant or nearest).\n"
    "\n"
    "With --csv, one row per author (no total row) after the header line\n"
    "\n"
    "  author,records,owed,paid\n"
    "\n"
    "records separated by \", \", owed in crowns with 2 decimals, paid in whole\n"
    "crowns.\n"
    "\n"
    "Changes nothing. Exit status: 0 listed, 1 a record or the journal could\n"
    "not be read (the rest is listed), 2 a command line it cannot follow.\n"
    "\n"
    "Options:\n"
    "  --from DATE  payouts from this day on (default: 1 January this year)\n"
    "  --to DATE    payouts up to this day, included (default: 31 December)\n"
    "  --author NAME  only this author\n"
    "  --csv        write CSV\n"
    "  --bom        begin the CSV with the UTF-8 byte-order mark (for spreadsheets)\n"
    "  --damaged-ok sum the payouts of a damaged journal without what is damaged,\n"
    "               and name it (without it, owed stops at the journal's first error)\n"
    "  -h, --help   show this help\n";

namespace {

// What is gathered for one author in two passes: the records give the names and the balance, the
// journal gives the payouts. An author met in the journal alone keeps an empty list of records.
struct AuthorLine {
  std::string records;  // shown, ", " between them
  // The name as the file has it, not as it is shown; it keeps a record from being listed twice.
  std::string lastRecord;
  Haler owed;
  int64_t paid = 0;
};

// Fills one map from the records and then from the journal, and prints only after both. An
// unreadable record sets the status to 1 and the rest goes on, while a damaged journal or an
// author not found ends the command before anything is listed.
int Owed(CommandContext& context, const ParsedArguments& args, const DateRange& range,
         std::vector<std::string> names) {
  // Read before the call below, which may fill names; afterwards a list the user gave could not be
  // told from the full one.
  const bool all = names.empty();
  if (const Refusal r = NamedOrAllRecords(names)) {
    CommandFailure(context, "owed", r.message);
    return 1;
  }

  int status = 0;
  // The map's order by bytes is the order of the output. authors[name] makes an empty line the
  // first time a name is met, from either source.
  std::map<std::string, AuthorLine> authors;  // by the name's bytes
  for (const std::string& name : names) {
    const std::string shown = ShownFileName(name);
    RecordWalk walk = WalkRecordFile(name, {}, [&](const RecordAuthor& a) {
      AuthorLine& line = authors[a.name];
      // Rounding comes before adding: 1.004 and 1.004 give 1.00 + 1.00 = 2.00, where rounding the
      // sum would give 2.01.
      line.owed += Haler::Rounded(a.balance);
      // An author who stands twice in one record adds both balances but lists the record once.
      if (line.lastRecord != name) {
        if (!line.records.empty()) line.records += ", ";
        line.records += shown;
        line.lastRecord = name;
      }
    });
    if (!walk.readable) {
      CommandFailure(context, "owed",
                     ShownRecordPath(name) + (walk.readError == ENOENT ? ": no such record" : " cannot be read cleanly; left out (run tvkplaty check)"));
      status = 1;
    }
  }

  // The dates are compared as text below, which works because year, month and day stand in that
  // order at a fixed width: 2026-01-09 sorts before 2026-01-10. An empty text leaves that end of
  // the period open.
  const std::string from = range.from ? DateText(*range.from) : "";
  const std::string to = range.to ? DateText(*range.to) : "";
  const JournalScan scan = ScanJournal(
      [&](const JournalEvent& e) {
        if (e.kind != JournalEvent::Kind::Payout) return;
        if ((!from.empty() && e.date < from) || (!to.empty() && e.date > to)) return;
        // With no records named, the journal is not filtered by record, so payouts from a record
        // that is gone still count.
        if (!all && !ContainsRecord(names, e.record)) return;
        // This makes a line for an author whom no walked record has, which is how someone paid but
        // no longer listed in a record appears.
        for (const JournalEventAuthor& a : e.authors) authors[a.name].paid += a.paid;
      },
      [&](const JournalProblem& problem) { CommandWarning(context, problem.text); }, JournalPath, 0, 1,
      args.Has("damaged-ok") ? Damage::ReadOn : Damage::Stop);
  if (scan.damaged) {
    CommandFailure(context, "owed", scan.failure);
    return 1;
  }
  if (scan.failed) {
    CommandFailure(context, "owed", scan.failure + "; the payouts are not listed");
    status = 1;
  }

  // --author: the one author the name finds among those listed.
  if (const auto typed = args.Value("author")) {
    // The map's names are code page bytes and the typed name is UTF-8, so it is converted before
    // it is compared.
    AuthorMatcher matcher(Cp437FromTyped(*typed));
    // Every name has to be offered before Result is asked, since a later one may make the match
    // ambiguous.
    for (const auto& [name, line] : authors) matcher.Offer(name);
    const AuthorMatch m = matcher.Result();
    if (m.kind != AuthorMatch::Kind::Found) {
      CommandFailure(context, "owed",
                     AuthorMatchRefusal(m, Cp437FromTyped(*typed), all ? "DISKY/" : "the records named"));
      return 1;
    }
    // With only the found author left in the map, the CSV, the table and the TOTAL below need no
    // case of their own for --author.
    std::erase_if(authors, [&](const auto& entry) { return entry.first != m.name; });
  }

  if (args.Has("csv")) {
    // The mark has to be the first bytes of the output, ahead of the header row.
    if (args.Has("bom")) context.out.Write(Utf8ByteOrderMark);
    CsvRow row;
    // WriteTo leaves the row empty, so the same object serves every line that follows.
    row.Field("author").Field("records").Field("owed").Field("paid").WriteTo(context.out);
    for (const auto& [name, line] : authors)
      row.Field(Utf8FromCp437(name)).Field(line.records).Field(line.owed.Text()).Field(std::to_string(line.paid))
          .WriteTo(context.out);
    return status;
  }
  // A period open at one end leaves that side of the dots empty, as in "PAID 2026-01-01..".
  Table table({{"AUTHOR"}, {"RECORDS"}, {"OWED", Table::Align::Right},
               {"PAID " + from + ".." + to, Table::Align::Right}});
  Haler owed;
  int64_t paid = 0;
  for (const auto& [name, line] : authors) {
    table.Row({Utf8FromCp437(name), line.records, line.owed.Text(), std::to_string(line.paid)});
    // The total adds figures that are already rounded, so it agrees with the column above it:
    // 86.67 + 65.00 = 151.67.
    owed += line.owed;
    paid += line.paid;
  }
  table.Row({"TOTAL", "", owed.Text(), std::to_string(paid)});
  table.WriteTo(context.out);
  return status;
}

CommandStart StartOwed(CommandContext& context, const ParsedArguments& args) {
  DateRange range;
  if (UsageFault fault = DateRangeArgument(args, range)) return CommandStart::Misused(fault);
  // The current year is filled in only when neither end is given. With --from alone, the other end
  // stays as DateRangeArgument left it.
  if (!args.Has("from") && !args.Has("to")) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900, so 126 means 2026.
    range.from = CivilDate{local.tm_year + 1900, 1, 1};
    range.to = CivilDate{local.tm_year + 1900, 12, 31};
  }
  std::vector<std::string> names;
  if (UsageFault fault = RecordArguments(args.operands, names)) return CommandStart::Misused(fault);
  if (UsageFault fault = ByteOrderMarkFault(args, args.Has("csv"))) return CommandStart::Misused(fault);
  // args, range and names are copied into the work, which outlives this call's locals; context is
  // held by reference and must still exist when the work runs.
  return CommandStart::Work([&context, args, range, names] { return Owed(context, args, range, names); });
}

}  // namespace

// The options marked true carry a value, the others are switches. Their names have to match those
// asked for with Has and Value above.
const CommandEntry OwedCommand{
    "owed", OwedSummary, OwedHelp, {{"from", true}, {"to", true}, {"csv"}, {"bom"}, {"author", true}, {"damaged-ok"}},
    Needs::ReadsAndWarns, StartOwed};
