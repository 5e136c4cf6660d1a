// tvkplaty export [RECORD...]: the records as CSV for a spreadsheet.
//
//   record,product,price,sold,author,share,balance
//   ATLAS,Atlas,150,2,Autor Jedna,25,65.00
//   ATLAS,Atlas,150,2,Autor Dva,33.333,86.67
//
// One row per author (RFC 4180: commas and quotes quoted, rows ended by CR LF),
// text converted from the code page to UTF-8. Shares are the shortest decimal
// that reads back as the stored value; balances are crowns with 2 decimals,
// rounded half away from zero from the exact stored value. A record the
// screens cannot read cleanly is left out with a message, and the exit status
// is then 1.
#include <string>

#include "commands/amounts.h"
#include "commands/arguments.h"
#include "commands/command.h"
#include "commands/record_files.h"
#include "numbers/number_forms.h"
#include "records/record_layout.h"

const char* const ExportSummary =
    "write the records as CSV, or the journal as accounting books (--ledger, --beancount)";

const char* const ExportHelp =
    "Usage: tvkplaty export [--bom] [RECORD...]\n"
    "       tvkplaty export --ledger [--since ID] [--damaged-ok] [RECORD...]\n"
    "       tvkplaty export --beancount [--since ID] [--damaged-ok] [RECORD...]\n"
    "\n"
    "Writes every record in DISKY/ (or the RECORDs named, each as NAME or\n"
    "DISKY/NAME) to standard output as CSV (RFC 4180, UTF-8), one row per\n"
    "author, after the header line\n"
    "\n"
    "  record,product,price,sold,author,share,balance\n"
    "\n"
    "record is the file name, product and author the names; price and sold are\n"
    "whole numbers; share is the share in percent as the shortest decimal that\n"
    "reads back as the stored value; balance is in crowns with 2 decimals,\n"
    "rounded half away from zero.\n"
    "\n"
    "A record the screens cannot read cleanly is left out with a message on\n"
    "standard error (tvkplaty check tells more). Changes nothing. Exit status:\n"
    "0 every record written, 1 a record left out or the output failed, 2 a\n"
    "command line it cannot follow.\n"
    "\n"
    "With --ledger, writes the journal and the records instead as a plain-text\n"
    "accounting journal that hledger and ledger read: every sale and payout a\n"
    "balanced transaction in CZK, one account per author and record\n"
    "(liabilities:royalties:AUTHOR:RECORD), postage, forfeited haler and\n"
    "rounding on accounts of their own, and opening balances and adjustments\n"
    "for what the journal did not see, so that each account sums exactly to the\n"
    "record's balance rounded to 2 decimals. Each transaction's code is the id\n"
    "of the journal entry it books. With --beancount, the same books for\n"
    "beancount. --since ID writes only what follows the entry ID, to be added to\n"
    "the books that ended with it. A damaged journal stops the books at its\n"
    "first error (run tvkplaty check) unless --damaged-ok is given.\n"
    "\n"
    "Options:\n"
    "  --bom        begin the CSV with the UTF-8 byte-order mark (for spreadsheets)\n"
    "  --ledger     write the accounting journal\n"
    "  --beancount  write it for beancount\n"
    "  --since ID   only what follows the journal entry ID\n"
    "  --damaged-ok books of a damaged journal without what is damaged\n"
    "  -h, --help   show this help\n";

namespace {

// The first error of a walk, in the words of a message on standard error.
std::string FirstError(const std::string& name, const RecordWalk& walk) {
  for (const RecordFinding& f : walk.findings) {
    if (f.kind != RecordFinding::Kind::Error) continue;
    std::string text = ShownRecordPath(name);
    if (f.line > 0) text += " line " + std::to_string(f.line);
    text += ": ";
    AppendUtf8FromCp437(text, f.message);
    return text;
  }
  return ShownRecordPath(name) + ": cannot be read";
}

// The CSV of the records named, or of all of them.
int WriteRecords(CommandContext& context, std::vector<std::string> names, bool bom) {
  if (const Refusal r = NamedOrAllRecords(names)) {
    CommandFailure(context, "export", r.message);
    return 1;
  }
  if (bom) context.out.Write(Utf8ByteOrderMark);

  int status = 0;
  CsvRow row;
  row.Field("record").Field("product").Field("price").Field("sold").Field("author").Field("share").Field("balance");
  row.WriteTo(context.out);

  // A record's rows are gathered first and written only when the whole record
  // has read cleanly, so that no part of a broken record reaches the output.
  std::string rows, record, product, price, sold;
  for (const std::string& name : names) {
    rows.clear();
    record = ShownFileName(name);
    RecordWalk walk = WalkRecordFile(
        name,
        [&](const RecordHeader& h) {
          product = Utf8FromCp437(h.name);
          price = IntegerForm(*h.priceWhole);
          sold = PiecesText(h.sold);
        },
        [&](const RecordAuthor& a) {
          row.Field(record).Field(product).Field(price).Field(sold).Field(Utf8FromCp437(a.name));
          row.Field(ShortestDecimal(a.share)).Field(CrownsText(a.balance));
          rows += row.Take();
        });
    if (!walk.readable) {
      CommandFailure(context, "export", FirstError(name, walk) + "; left out (run tvkplaty check)");
      status = 1;
      continue;
    }
    context.out.Write(rows);
  }
  return status;
}

// The CSV only reads the records; the books read the journal too and warn of
// an operation not settled.
CommandStart StartExport(CommandContext& context, const ParsedArguments& args) {
  std::vector<std::string> names;
  if (UsageFault fault = RecordArguments(args.operands, names)) return CommandStart::Misused(fault);
  const bool books = args.Has("ledger") || args.Has("beancount");
  if (UsageFault fault = ByteOrderMarkFault(args, !books)) return CommandStart::Misused(fault);
  const bool bom = args.Has("bom");
  if (books) {
    if (args.Has("ledger") && args.Has("beancount"))
      return CommandStart::Misused({"--ledger and --beancount: one or the other"});
    LedgerOptions options;
    if (args.Has("beancount")) options.style = BooksStyle::Beancount;
    options.since = args.Value("since").value_or("");
    if (args.Has("since") && options.since.empty())
      return CommandStart::Misused({"--since needs the id of a journal entry"});
    options.damagedOk = args.Has("damaged-ok");
    return CommandStart::Work([&context, names, options] { return LedgerExport(context, names, options); });
  }
  if (args.Has("since") || args.Has("damaged-ok"))
    return CommandStart::Misused({std::string("--") + (args.Has("since") ? "since" : "damaged-ok") +
                                  " goes with --ledger or --beancount"});
  return CommandStart::Work([&context, names, bom] { return WriteRecords(context, names, bom); }, Needs::ReadsRecords);
}

}  // namespace

const CommandEntry ExportCommand{"export", ExportSummary, ExportHelp, {{"ledger"}, {"beancount"}, {"since", true}, {"damaged-ok"}, {"bom"}}, Needs::ReadsAndWarns, StartExport};
