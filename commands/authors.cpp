// tvkplaty authors [--csv]: every author of DISKY/ with the records they
// share in, their share in each, what is owed now and what was paid this
// year, from the same accounts as author-statement (commands/author_books.h).
//
//   AUTHOR     RECORD     SHARE     OWED  PAID 2026
//   Eva Mala   ATLAS         40   780.00    6490.00
//   Jan Novak  ATLAS         60  1170.00    9740.00
//   Jan Novak  HRA           50  1380.00       0.00
//   Jan Novak  2 records         2550.00    9740.00
//   TOTAL                        3330.00   16230.00
#include <string>
#include <vector>

#include "commands/amounts.h"
#include "commands/arguments.h"
#include "commands/author_reading.h"
#include "commands/command.h"
#include "commands/output.h"
#include "commands/record_files.h"

const char* const AuthorsSummary = "list every author with their records, shares, what is owed and paid";

const char* const AuthorsHelp =
    "Usage: tvkplaty authors [--csv]\n"
    "\n"
    "Lists every author of the records in DISKY/, one line for each record the\n"
    "author shares in (or was paid from this year): the share in it now, the\n"
    "balance owed now and what was paid out this calendar year; an author of\n"
    "more than one record has a line of the sums, and a total line ends the\n"
    "list. An author is one author wherever the name is written the same; to\n"
    "join two spellings, rename one with tvkplaty rename-author. The figures\n"
    "are those of tvkplaty owed and author-statement.\n"
    "\n"
    "With --csv, one row per author and record (no sums) after the header line\n"
    "\n"
    "  author,record,share,owed,paid\n"
    "\n"
    "share in percent as the shortest decimal of the stored share (empty for a\n"
    "record the author is no longer in), owed and paid in crowns with 2\n"
    "decimals.\n"
    "\n"
    "Changes nothing. Exit status: 0 listed, 1 a record or the journal could\n"
    "not be read (the rest is listed), 2 a command line it cannot follow.\n"
    "\n"
    "Options:\n"
    "  --csv        write CSV\n"
    "  --damaged-ok read a damaged journal without what is damaged, and name it\n"
    "               (without it, authors stops at the journal's first error)\n"
    "  -h, --help   show this help\n";

namespace {

// Builds the CSV or the table in one pass: per author, then per record account, with sums carried
// upward from record to author to TOTAL. It returns reading.status, not 0, so a list that misses a
// record still ends with the status of the reading.
int Authors(CommandContext& context, const StatementPeriod& period, bool csv) {
  std::vector<std::string> records;
  if (const Refusal r = NamedOrAllRecords(records)) {
    CommandFailure(context, "authors", r.message);
    return 1;
  }
  const AuthorReading reading = ReadAuthorBooks(context, records, true, period, nullptr);
  // One CsvRow serves the header and the data rows, so the code relies on WriteTo leaving it empty
  // for the next use.
  CsvRow row;
  if (csv) row.Field("author").Field("record").Field("share").Field("owed").Field("paid").WriteTo(context.out);
  Table table({{"AUTHOR"}, {"RECORD"}, {"SHARE", Table::Align::Right}, {"OWED", Table::Align::Right},
               {"PAID " + period.from.substr(0, 4), Table::Align::Right}});
  Haler owed, paid;
  for (const auto& [name, statement] : reading.statements) {
    // Names stay in CP437 as keys and are turned to UTF-8 just for output.
    const std::string author = Utf8FromCp437(name);
    Haler authorOwed, authorPaid;
    size_t lines = 0;
    for (const RecordAccount& a : statement.records) {
      int64_t crowns = 0;
      for (const StatementLine& l : a.lines) crowns += l.paid;
      // A record the author has left still gets a line if it paid something in the period.
      // Otherwise it is skipped before the sums and the line count, so the printed lines add up to
      // the totals.
      if (!a.current && crowns == 0) continue;
      const std::string share = a.current ? ShortestDecimal(a.share) : "";
      const Haler paidHere = Haler::Crowns(crowns);
      if (csv)
        row.Field(author).Field(ShownFileName(a.record)).Field(share).Field(a.closing.Text()).Field(paidHere.Text())
            .WriteTo(context.out);
      else
        table.Row({author, ShownFileName(a.record), share, a.closing.Text(), paidHere.Text()});
      authorOwed += a.closing;
      authorPaid += paidHere;
      ++lines;
    }
    // With a single record the sum line would repeat the row above it. With two, as for Jan Novak,
    // 1170.00 and 1380.00 give 2550.00.
    if (!csv && lines > 1)
      table.Row({author, std::to_string(lines) + " records", "", authorOwed.Text(), authorPaid.Text()});
    // The total is built from the author sums, so the "N records" rows are not counted a second
    // time: 780.00 and 2550.00 make 3330.00.
    owed += authorOwed;
    paid += authorPaid;
  }
  if (!csv) {
    table.Row({"TOTAL", "", "", owed.Text(), paid.Text()});
    table.WriteTo(context.out);
  }
  return reading.status;
}

CommandStart StartAuthors(CommandContext& context, const ParsedArguments& args) {
  if (!args.operands.empty()) return CommandStart::Misused({"authors takes no RECORD"});
  StatementPeriod period;
  if (UsageFault fault = PeriodArgument(args, period)) return CommandStart::Misused(fault);
  // Runs after StartAuthors has returned, so period and csv are captured by value. The context is
  // held by reference and has to outlive the work.
  return CommandStart::Work([&context, period, csv = args.Has("csv")] { return Authors(context, period, csv); });
}

}  // namespace

const CommandEntry AuthorsCommand{"authors", AuthorsSummary, AuthorsHelp, {{"csv"}, {"damaged-ok"}}, Needs::ReadsAndWarns,
                                  StartAuthors};
