// tvkplaty list [--csv]: every record of DISKY/ with its figures, so that a
// clerk finds a record without going through the chooser.
//
//   RECORD  PRODUCT       PRICE  SOLD  AUTHORS  BALANCE
//   ATLAS   Atlas           150     2        2   151.67
#include <string>
#include <vector>

#include "commands/amounts.h"
#include "commands/arguments.h"
#include "commands/command.h"
#include "commands/haler.h"
#include "commands/record_files.h"
#include "numbers/number_forms.h"
#include "records/record_layout.h"
#include "journal/recovery.h"

// Reads the records one after another and writes one line of figures for each, as an aligned table
// or as CSV. StartList turns the parsed arguments into either a usage fault or a piece of work,
// and that work runs List. List walks each record file, adds up its authors and balances on the
// way, and uses the figures only if the walk ends readable.
const char* const ListSummary = "list the records with their price, pieces sold, authors and balance";

// The CSV header line and the exit statuses given here are written out again in List, so a change
// to either must be made in both places.
const char* const ListHelp =
    "Usage: tvkplaty list [--csv [--bom]]\n"
    "\n"
    "Lists every record in DISKY/, sorted by file name, with its product name,\n"
    "price per piece (Kc), pieces sold, number of authors and the sum of the\n"
    "authors' balances (Kc, 2 decimals), as an aligned table; with --csv as\n"
    "CSV (RFC 4180, UTF-8) after the header line\n"
    "\n"
    "  record,product,price,sold,authors,balance\n"
    "\n"
    "A record the screens cannot read cleanly is left out with a message on\n"
    "standard error (tvkplaty check tells more). Changes nothing. Exit status:\n"
    "0 every record listed, 1 a record left out or no records directory, 2 a\n"
    "command line it cannot follow.\n"
    "\n"
    "Options:\n"
    "  --csv        write CSV instead of a table\n"
    "  --bom        begin the CSV with the UTF-8 byte-order mark (for spreadsheets)\n"
    "  -h, --help   show this help\n";

namespace {

int List(CommandContext& context, bool csv, bool bom) {
  std::vector<std::string> names;
  if (const Refusal r = NamedOrAllRecords(names)) {
    CommandFailure(context, "list", r.message);
    return 1;
  }
  if (bom) context.out.Write(Utf8ByteOrderMark);

  int status = 0;
  Table table({{"RECORD"},
               {"PRODUCT"},
               {"PRICE", Table::Align::Right},
               {"SOLD", Table::Align::Right},
               {"AUTHORS", Table::Align::Right},
               {"BALANCE", Table::Align::Right}});
  CsvRow row;
  if (csv) {
    row.Field("record").Field("product").Field("price").Field("sold").Field("authors").Field("balance");
    row.WriteTo(context.out);
  }
  for (const std::string& name : names) {
    RecordHeader header;
    size_t authors = 0;
    // The order matters: 65.004 and 86.674 give 65.00 + 86.67 = 151.67, while rounding their sum,
    // 151.678, would give 151.68.
    Haler balance;  // each balance rounded to the haler, summed exactly, as owed sums them
    RecordWalk walk = WalkRecordFile(
        name, [&](const RecordHeader& h) { header = h; },
        [&](const RecordAuthor& a) {
          ++authors;
          balance += Haler::Rounded(a.balance);
        });
    // The callbacks may have run before the walk failed, so the partial count and sum are dropped
    // with this pass of the loop.
    if (!walk.readable) {
      std::string text = ShownRecordPath(name);
      for (const RecordFinding& f : walk.findings) {
        // Only the first finding of kind Error is told; without one the message is just the path
        // and the hint.
        if (f.kind != RecordFinding::Kind::Error) continue;
        if (f.line > 0) text += " line " + std::to_string(f.line);
        text += ": " + Utf8FromCp437(f.message);
        break;
      }
      CommandFailure(context, "list", text + "; left out (run tvkplaty check)");
      status = 1;
      continue;
    }
    // priceWhole is dereferenced unchecked, so this must stay below the readable test.
    std::vector<std::string> cells{ShownFileName(name), Utf8FromCp437(header.name), IntegerForm(*header.priceWhole),
                                   PiecesText(header.sold), std::to_string(authors), balance.Text()};
    if (csv) {
      for (const std::string& cell : cells) row.Field(cell);
      row.WriteTo(context.out);
    } else {
      table.Row(std::move(cells));
    }
  }
  // Column widths depend on all the rows, so the table waits for the last record, whereas CSV rows
  // go out as they are made.
  if (!csv) table.WriteTo(context.out);
  return status;
}

CommandStart StartList(CommandContext& context, const ParsedArguments& args) {
  if (!args.operands.empty()) return CommandStart::Misused({"list takes no RECORD"});
  const bool csv = args.Has("csv"), bom = args.Has("bom");
  if (UsageFault fault = ByteOrderMarkFault(args, csv)) return CommandStart::Misused(fault);
  // The flags are copied into the work, but context is held by reference and must outlive it.
  return CommandStart::Work([&context, csv, bom] { return List(context, csv, bom); });
}

}  // namespace

// The option names must match those StartList asks for with Has.
const CommandEntry ListCommand{"list", ListSummary, ListHelp, {{"csv"}, {"bom"}}, Needs::ReadsAndWarns, StartList};
