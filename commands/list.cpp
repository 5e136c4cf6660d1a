// tvkplaty list [--csv]: every record of DISKY/ with its figures, so that a
// clerk finds a record without going through the chooser.
//
//   RECORD  PRODUCT       PRICE  SOLD  AUTHORS  BALANCE
//   ATLAS   Atlas           150     2        2   151.67
#include <string>
#include <vector>

#include "commands/amounts.h"
#include "commands/arguments.h"
#include "commands/edits.h"
#include "commands/record_files.h"
#include "numbers/number_forms.h"
#include "records/record_layout.h"
#include "journal/recovery.h"

const char* const ListSummary = "list the records with their price, pieces sold, authors and balance";

const char* const ListHelp =
    "Usage: tvkplaty list [--csv]\n"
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
    "  -h, --help   show this help\n";

int ListCommand(CommandContext& context) {
  const ParsedArguments args = ParseArguments(context.words, {{"csv"}});
  if (args.help) {
    context.out.Write(ListHelp);
    return 0;
  }
  if (!args.operands.empty()) throw UsageError("list takes no RECORD");
  const bool csv = args.Has("csv");

  RecordsReadLock lock;
  std::string why;
  if (!lock.Take(why)) {
    CommandFailure(context, "list", why);
    return 1;
  }
  const std::string unsettled = UnsettledOperationWarning();
  if (!unsettled.empty()) context.err.Line(context.program + " list: warning: " + unsettled);
  RecordList list = ListRecords();
  if (!list.directoryFound || list.error != 0) {
    CommandFailure(context, "list",
                   std::string(RecordsDirectory) + ": " +
                       (list.error != 0 ? FailureWords(list.error)
                                        : "no records directory here (the program works on DISKY/ under the "
                                          "working directory)"));
    return 1;
  }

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
  for (const std::string& name : list.names) {
    RecordHeader header;
    size_t authors = 0;
    long double balance = 0;
    RecordWalk walk = WalkRecordFile(
        name, [&](const RecordHeader& h) { header = h; },
        [&](const RecordAuthor& a) {
          ++authors;
          balance += a.balance.Value();
        });
    if (!walk.readable) {
      std::string text = ShownRecordPath(name);
      for (const RecordFinding& f : walk.findings) {
        if (f.kind != RecordFinding::Kind::Error) continue;
        if (f.line > 0) text += " line " + std::to_string(f.line);
        text += ": " + Utf8FromCp437(f.message);
        break;
      }
      CommandFailure(context, "list", text + "; left out (run tvkplaty check)");
      status = 1;
      continue;
    }
    std::vector<std::string> cells{ShownFileName(name), Utf8FromCp437(header.name), IntegerForm(*header.priceWhole),
                                   PiecesText(header.sold), std::to_string(authors), CrownsText(balance)};
    if (csv) {
      for (const std::string& cell : cells) row.Field(cell);
      row.WriteTo(context.out);
    } else {
      table.Row(std::move(cells));
    }
  }
  if (!csv) table.WriteTo(context.out);
  return status;
}
