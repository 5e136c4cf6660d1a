// tvkplaty author-statement AUTHOR [--from DATE] [--to DATE | --year YYYY]
// [--pdf FILE], and author-statement --all [--year YYYY] --dir DIR [--pdf]:
// one author's money across every record for a period, from the journal's
// exact values (commands/author_books.h), as text or as a PDF to be sent.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/work_threads.h"
#include "commands/arguments.h"
#include "commands/author_match.h"
#include "commands/author_reading.h"
#include "commands/command.h"
#include "commands/haler.h"
#include "commands/output.h"
#include "commands/amounts.h"
#include "commands/record_files.h"
#include "files/error_words.h"
#include "files/file_calls.h"
#include "pdf/document.h"
#include "pdf/pdf_writer.h"

// Turns the accounts that ReadAuthorBooks gathers into statements, one author's or every author's.
// The command line is checked first and becomes a piece of work to run later; that work lists the
// records, finds the author where one is named, reads the books and hands each statement to a text
// or a PDF form. Both forms draw their lines from the same row makers, so they show the same
// figures, and the PDF adds a chart. Exact values are rounded only where a cell is written. An
// exit status of 1 from the reading is carried through to the end even when the statements are
// written.
const char* const AuthorStatementSummary = "one author's statement across every record, as text or PDF";

// The default period told here is decided in PeriodArgument and the matching of names in
// AuthorMatcher: a change to either has to be told here too.
const char* const AuthorStatementHelp =
    "Usage: tvkplaty author-statement AUTHOR [--from DATE] [--to DATE | --year YYYY] [--pdf FILE]\n"
    "       tvkplaty author-statement --all [--from DATE] [--to DATE | --year YYYY] --dir DIR [--pdf]\n"
    "\n"
    "The statement of one author across every record in DISKY/, from the\n"
    "journal's exact values: for each record the author shares in, the balance\n"
    "at the period's start (for a record the journal first saw later, the\n"
    "balance it found then, carried from before the journal), every sale\n"
    "(pieces, the price less the 20 Kc piece cost, the author's share and the\n"
    "credit), every payout (its statement, paid, postage and what was\n"
    "forfeited), every edit and change made outside the program, and the\n"
    "balance at the period's end; then the totals across records. With --year,\n"
    "\"paid in YYYY\" is the figure for the tax return.\n"
    "\n"
    "AUTHOR is found without regard to the case of letters and to their marks\n"
    "(jan novak finds Jan Novak); a name as it is written wins; a name that\n"
    "matches two authors, or none, is refused with the authors meant or nearest.\n"
    "The period is by default the current calendar year; DATE is YYYY-MM-DD or\n"
    "D.M.YYYY in local time and --to includes its day. Amounts are in Kc with 2\n"
    "decimals, each rounded half away from zero from its exact value; the\n"
    "balances are those of tvkplaty owed and export --ledger.\n"
    "\n"
    "The statement is UTF-8 text on standard output; with --pdf FILE it is\n"
    "written as a PDF to FILE instead, with a chart of the credits per month.\n"
    "--all writes every author's statement into DIR (made when missing), one\n"
    "file per author named after the author (AUTHOR.txt, and AUTHOR.pdf with\n"
    "--pdf), and lists the files written.\n"
    "\n"
    "Changes no record. Exit status: 0 written, 1 an author not found, or a\n"
    "record, the journal or a file that could not be read or written, 2 a\n"
    "command line it cannot follow.\n"
    "\n"
    "Options:\n"
    "  --from DATE  the period from this day on\n"
    "  --to DATE    the period up to this day, included\n"
    "  --year YYYY  the period of one calendar year\n"
    "  --pdf FILE   write the statement as a PDF to FILE (with --all: --pdf alone)\n"
    "  --all        every author's statement, into --dir\n"
    "  --dir DIR    the directory for --all\n"
    "  --damaged-ok read a damaged journal without what is damaged, and name it\n"
    "  -h, --help   show this help\n";

namespace {

constexpr const char* Command = "author-statement";

// Rounds one exact value for showing, so sums have to be made before this and not from its text:
// an exact 1.004 shown twice reads 1.00 and 1.00, while their sum 2.008 reads 2.01.
std::string Amount(long double exact) { return Haler::RoundedExtended(exact).Text(); }
std::string Crowns(int64_t n) { return Haler::Crowns(n).Text(); }
// An amount that is 0 leaves its cell empty, so the lines show what moved.
std::string Moved(long double exact) { return exact == 0 ? std::string() : Amount(exact); }

// The switch has no default, so a compiler that warns of unhandled enumerators points here when a
// kind is added. The empty word after it is reached only by a value that is none of the kinds.
const char* EventWord(StatementLine::Kind kind) {
  switch (kind) {
    case StatementLine::Kind::Created: return "created";
    case StatementLine::Kind::Sale: return "sale";
    case StatementLine::Kind::Payout: return "payout";
    case StatementLine::Kind::Edit: return "edit";
    case StatementLine::Kind::ByHand: return "by hand";
    case StatementLine::Kind::MadeAnew: return "made anew";
    case StatementLine::Kind::Gone: return "removed";
  }
  return "";
}

std::string LineNote(const StatementLine& l) {
  switch (l.kind) {
    case StatementLine::Kind::Created: return "the record made";
    // Without words the note stays empty, so that no "statement" stands there with nothing after
    // it.
    case StatementLine::Kind::Payout: return l.words.empty() ? "" : "statement " + l.words;
    case StatementLine::Kind::Edit: return l.words;
    case StatementLine::Kind::ByHand: return "the balance changed outside the program";
    case StatementLine::Kind::MadeAnew: return "the record made anew: the old balance is gone";
    case StatementLine::Kind::Gone: return "the record is no longer in DISKY/";
    case StatementLine::Kind::Sale: return "";
  }
  return "";
}

constexpr const char* Heading = "Tivorka platy";

using Cells = std::initializer_list<std::string_view>;

// Made once, on the first call. The language makes that first call safe among threads, which
// WriteAll needs: its threads come here through StatementText. The order of the twelve columns is
// the order of the cells in RecordRows, and the two have to be changed together.
const std::vector<Table::Column>& RecordColumns() {
  constexpr Table::Align Right = Table::Align::Right;
  static const std::vector<Table::Column> columns = {
      {"DATE"},         {"EVENT"},      {"PIECES", Right}, {"NET PRICE", Right}, {"SHARE", Right},   {"CREDIT", Right},
      {"PAID", Right},  {"POSTAGE", Right}, {"FORFEITED", Right}, {"MOVED", Right}, {"BALANCE", Right}, {"NOTE"}};
  return columns;
}

const std::vector<Table::Column>& TotalsColumns() {
  static const std::vector<Table::Column> columns = {{""}, {"KC", Table::Align::Right}};
  return columns;
}

// A share as the lines show it. A record's lines mostly repeat one share, so
// the words of the last one are kept.
class ShareWords {
 public:
  // The view given points into words_, so it holds only until a call with another share. The
  // object keeps state between calls without a lock: each statement being made has one of its own.
  std::string_view operator()(const Real6& share) {
    // known_ is asked first because last_ has a value before any share was seen: a first share
    // equal to it would otherwise get the empty words_.
    if (!known_ || !(share == last_)) {
      last_ = share;
      words_ = ShortestDecimal(share) + " %";
      known_ = true;
    }
    return words_;
  }

 private:
  bool known_ = false;
  Real6 last_;
  std::string words_;
};

std::string RecordTitle(const RecordAccount& a) {
  std::string title = ShownRecordPath(a.record);
  if (!a.product.empty()) title += ": " + Utf8FromCp437(a.product);
  return title;
}

// The rows of a record's table, each given to row as its cells (as many as
// RecordColumns).
template <class Row>
void RecordRows(const RecordAccount& a, const StatementPeriod& p, ShareWords& shareWords, Row&& row) {
  // The first row tells where the opening balance comes from: a carried one bears the date in
  // carriedDate, another the period's first day. With an open start p.from is "", and the date
  // cell stays empty.
  if (a.carried)
    row(Cells{a.carriedDate, "carried", "", "", "", "", "", "", "", "", a.opening.Text(),
              "the balance the journal first saw: carried from before the journal"});
  else
    row(Cells{p.from, "opening", "", "", "", "", "", "", "", "", a.opening.Text(), ""});
  for (const StatementLine& l : a.lines) {
    const bool sale = l.kind == StatementLine::Kind::Sale, payout = l.kind == StatementLine::Kind::Payout;
    // The share is shown where it explains the line: for a sale, a record made and an edit.
    // Payouts and changes by hand leave the cell empty.
    const bool shared = sale || l.kind == StatementLine::Kind::Created || l.kind == StatementLine::Kind::Edit;
    // The strings made here live only until row returns, and a Cells holds nothing but views of
    // them, so row has to take what it needs during the call. The BALANCE cell stays empty on
    // these lines; only the first and the closing row fill it. Moved leaves out only an exact 0:
    // an amount too small to show still prints as a rounded zero.
    row(Cells{l.date, EventWord(l.kind), sale ? std::string_view(l.pieces) : std::string_view(),
              sale ? std::to_string(l.netPrice) : std::string(), shared ? shareWords(l.share) : std::string_view(),
              sale ? Amount(l.Credit()) : std::string(), payout ? Crowns(l.paid) : std::string(),
              payout ? Crowns(l.postage) : std::string(), payout ? Amount(l.Forfeited()) : std::string(),
              Moved(l.Moved()), "", LineNote(l)});
  }
  // A period that runs past today closes today. With --year 2031 read on 2031-05-03, the row bears
  // 2031-05-03 and not 2031-12-31, as the balance is the one of that day.
  row(Cells{p.ToToday() ? p.today : p.to, "closing", "", "", "", "", "", "", "", "", a.closing.Text(), ""});
}

std::string TotalsTitle(const AuthorStatement& s) {
  return "Totals across " + std::to_string(s.records.size()) + (s.records.size() == 1 ? " record" : " records");
}

template <class Row>
void TotalsRows(const StatementTotals& t, const StatementPeriod& p, Row&& row) {
  row(Cells{"opening balance", t.opening.Text()});
  row(Cells{"credited", Amount(t.credited)});
  row(Cells{"paid", Crowns(t.paid)});
  row(Cells{"postage", Crowns(t.postage)});
  row(Cells{"forfeited", Amount(t.forfeited)});
  row(Cells{"moved by edits and by hand", Amount(t.moved)});
  row(Cells{"closing balance", t.closing.Text()});
  // The same sum as the "paid" row, under the year's name. p.year is set only by --year, so --from
  // and --to that span the same twelve months do not bring this row.
  if (!p.year.empty()) row(Cells{"paid in " + p.year, Crowns(t.paid)});
}

// An open start is told in words, and an end that is open, today or later is told as today, the
// same day the closing row bears.
std::string PeriodWords(const StatementPeriod& p) {
  return "Period: " + (p.from.empty() ? std::string("from the journal's start") : p.from) + " to " +
         (p.ToToday() ? p.today + " (today)" : p.to);
}

std::vector<std::string> HeadLines(const AuthorStatement& s, const StatementPeriod& p) {
  return {"Statement for " + Utf8FromCp437(s.author), PeriodWords(p),
          "Amounts in Kc, each rounded to the haler from the journal's exact value."};
}

// headers and right are filled side by side: entry i of both belongs to column i.
DocumentTable EmptyTable(std::string title, const std::vector<Table::Column>& columns) {
  DocumentTable t;
  t.title = std::move(title);
  for (const Table::Column& c : columns) {
    t.headers.push_back(c.header);
    t.right.push_back(c.align == Table::Align::Right);
  }
  return t;
}

// The statement as a document, for the PDF.
Document StatementDocument(const AuthorStatement& s, const StatementPeriod& p) {
  Document d;
  d.heading = Heading;
  d.lines = HeadLines(s, p);
  // Gives a row taker that holds a reference to one table. Adding to d.tables can move the tables
  // in memory, so a taker is made after its table is added and is used up before the next one is.
  auto rowsOf = [](DocumentTable& t) {
    return [&t](Cells cells) {
      t.rows.emplace_back(cells.begin(), cells.end());
      // Brings the row to one cell for each header, whatever number of cells it was given.
      t.rows.back().resize(t.headers.size());
    };
  };
  ShareWords shareWords;
  for (const RecordAccount& a : s.records) {
    d.tables.push_back(EmptyTable(RecordTitle(a), RecordColumns()));
    RecordRows(a, p, shareWords, rowsOf(d.tables.back()));
  }
  d.tables.push_back(EmptyTable(TotalsTitle(s), TotalsColumns()));
  TotalsRows(s.Totals(), p, rowsOf(d.tables.back()));

  // The chart: the credits of each month of the period, one series a record.
  std::string first = p.from.substr(0, 7), last = (p.ToToday() ? p.today : p.to).substr(0, 7);
  // With an open start the chart begins at the month of the earliest sale. Months are compared as
  // text, which gives their order in time because YYYY-MM has fixed widths: "2030-09" comes before
  // "2030-10".
  if (first.empty())
    for (const RecordAccount& a : s.records)
      for (const StatementLine& l : a.lines)
        if (l.kind == StatementLine::Kind::Sale && (first.empty() || l.date.substr(0, 7) < first))
          first = l.date.substr(0, 7);
  // No chart when there is no month to begin at (an open start and no sale), or when the period
  // begins in a month after the current one, since last is then today's month.
  if (first.empty() || first > last) return d;
  d.chart.title = "Credits per month (Kc)";
  // Counts the months from first to last, both included: from 2030-11 to 2031-02 the labels are
  // 2030-11, 2030-12, 2031-01 and 2031-02.
  for (int y = std::stoi(first.substr(0, 4)), m = std::stoi(first.substr(5, 2));;) {
    char label[16];
    std::snprintf(label, sizeof label, "%04d-%02d", y, m);
    d.chart.labels.push_back(label);
    // The label is added before the test, so a period within one month still has its one label.
    // The second condition ends the count at 1201 labels for a start that lies very far back.
    if (label >= last || d.chart.labels.size() > 1200) break;
    if (++m > 12) m = 1, ++y;
  }
  // One series for each record with a sale in its lines, its values standing at the same places as
  // the labels. Credits are added unrounded, and become double only here, for drawing.
  for (const RecordAccount& a : s.records) {
    DocumentChart::Series series{ShownFileName(a.record), std::vector<double>(d.chart.labels.size(), 0)};
    // Set by a sale and not by its amount: a record whose sales credited 0 still gets its series,
    // and one without sales gets none.
    bool any = false;
    for (const StatementLine& l : a.lines) {
      if (l.kind != StatementLine::Kind::Sale) continue;
      for (size_t i = 0; i < d.chart.labels.size(); ++i)
        if (l.date.compare(0, 7, d.chart.labels[i]) == 0) {
          series.values[i] += static_cast<double>(l.Credit());
          any = true;
        }
    }
    if (any) d.chart.series.push_back(std::move(series));
  }
  return d;
}

// The blank line goes before the title, so each table is set off from whatever stands above it,
// the head lines included.
void AppendTable(std::string& text, std::string_view title, const Table& table) {
  text += '\n';
  text += title;
  text += '\n';
  table.AppendTo(text);
}

// The statement as text, handed to put a piece at a time as it is made (a
// piece ends after a record's table, once it holds about PieceBytes): the
// same heading, lines and tables as the document, without the chart. One
// table's room serves every record.
constexpr size_t PieceBytes = 1 << 20;

template <class Put>
void StatementText(const AuthorStatement& s, const StatementPeriod& p, Put&& put) {
  std::string text = std::string(Heading) + "\n";
  for (const std::string& l : HeadLines(s, p)) text += l + "\n";
  Table table(RecordColumns());
  ShareWords shareWords;
  for (const RecordAccount& a : s.records) {
    // The table is used again for the next record: without this the rows of the records before
    // would be printed once more.
    table.Clear();
    RecordRows(a, p, shareWords, [&table](Cells cells) { table.Cells(cells); });
    AppendTable(text, RecordTitle(a), table);
    // Looked at only between tables, so a piece can be longer than PieceBytes by most of a
    // record's table, but a table is not split over two pieces.
    if (text.size() >= PieceBytes) {
      // The view is of text, which is cleared right after: put has to write or copy the piece
      // before it returns.
      put(std::string_view(text));
      text.clear();
    }
  }
  Table totals(TotalsColumns());
  TotalsRows(s.Totals(), p, [&totals](Cells cells) { totals.Cells(cells); });
  AppendTable(text, TotalsTitle(s), totals);
  // The last piece has at least the totals, so put is called at least once, also for a statement
  // without records.
  put(std::string_view(text));
}

// A statement in the form asked for, as a file's bytes.
bool StatementBytes(const AuthorStatement& s, const StatementPeriod& p, bool pdf, std::string& bytes,
                    std::string& why) {
  if (!pdf) {
    // The pieces are appended, so whatever the caller had in bytes has to go first. The text form
    // cannot be refused here and leaves why as it was; only the PDF can fail.
    bytes.clear();
    StatementText(s, p, [&bytes](std::string_view piece) { bytes += piece; });
    return true;
  }
  return WritePdf(StatementDocument(s, p), bytes, why);
}

// A file name made of an author's name: no path, no control character, no
// hidden name, not too long for a directory; taken names get " (2)", " (3)".
std::string SafeFileName(const std::string& utf8, std::set<std::string>& taken) {
  std::string base;
  // The byte is unsigned for the sake of the comparison: as a signed char, the bytes of a letter
  // with a mark would be negative, count as less than 0x20 and become "_". With it, "Mala/Eva"
  // gives "Mala_Eva" and the UTF-8 letters stay whole.
  for (unsigned char c : utf8) base += (c == '/' || c < 0x20 || c == 0x7F) ? '_' : static_cast<char>(c);
  // An underscore in front keeps ".." from meaning the parent directory and a name like ".eva"
  // from being hidden, and gives an empty name one character.
  if (base.empty() || base[0] == '.') base.insert(0, "_");
  // At most 200 bytes, cut at a character's start.
  if (base.size() > 200) {
    // Steps back while the first byte to be cut off is in the middle of a character. With a
    // two-byte letter at bytes 199 and 200, byte 200 is its second half, so the cut moves to 199
    // and the letter goes whole. The limit also leaves room for a number and the ending within the
    // 255 bytes that common file systems allow.
    size_t cut = 200;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  // Names are held against each other by key, so two that differ only in the case of letters do
  // not share a file even where the file system takes them for one: after "EVA MALA", the name
  // "Eva Mala" becomes "Eva Mala (2)". The key of the numbered name is kept too, so a later author
  // really called that gets another.
  std::string name = base;
  for (int n = 2; taken.contains(AuthorKey(name)); ++n) name = base + " (" + std::to_string(n) + ")";
  taken.insert(AuthorKey(name));
  return name;
}

// Every author's statement into dir, the files listed (and their failures
// said) author by author in the statements' order. The text files are
// written on threads, an author at a time each; the PDFs then one after
// another.
int WriteAll(CommandContext& context, const std::map<std::string, AuthorStatement>& statements,
             const StatementPeriod& period, const std::string& dir, bool pdf, int status) {
  // A directory that is there already is no failure: the statements are written into it.
  if (const Failure f = MakeDirectory(dir, 0777); f && errno != EEXIST) {
    CommandFailure(context, Command, ShownFileName(dir) + ": cannot be made: " + ErrorWords(f.code));
    return 1;
  }
  // What a thread needs to write one author's text and where it leaves the outcome. The statement
  // is borrowed from the caller's map, which has to stay unchanged until the PDFs are written as
  // well.
  struct AuthorFiles {
    const AuthorStatement* statement;
    std::string file;       // the path without .txt or .pdf
    bool textWritten = false;
    std::string textWhy;
  };
  std::vector<AuthorFiles> files;
  std::set<std::string> taken;
  // The file names are chosen here, before the threads start: taken is shared without a lock, and
  // the numbers given to equal names have to follow the statements' order and not the threads'
  // speed.
  for (const auto& [name, statement] : statements)
    files.push_back({&statement, dir + "/" + SafeFileName(Utf8FromCp437(name), taken), false, ""});

  // Each i is given out once, so an element of files is touched by one thread only and needs no
  // lock. The vector must not grow while the threads run, as they hold references into it.
  std::atomic<size_t> next = 0;
  RunOnThreads(std::min(files.size(), CoreThreads()), [&](size_t) {
    for (size_t i; (i = next++) < files.size();) {
      AuthorFiles& f = files[i];
      WholeFileWriter text(f.file + ".txt");
      StatementText(*f.statement, period, [&text](std::string_view piece) { text.Write(piece); });
      // The outcome of the whole file is taken from Close, with the reason kept beside it. It is
      // not told here, because the threads finish in no fixed order; the loop below tells it.
      f.textWritten = text.Close(f.textWhy);
    }
  });

  for (const AuthorFiles& f : files) {
    const std::string textPath = f.file + ".txt";
    if (f.textWritten) {
      context.out.Line(ShownFileName(textPath));
    } else {
      CommandFailure(context, Command, ShownFileName(textPath) + ": " + f.textWhy);
      // A failure is remembered and the work goes on: the same author's PDF is still tried, and so
      // are the other authors.
      status = 1;
    }
    if (!pdf) continue;
    std::string bytes, why;
    const std::string path = f.file + ".pdf";
    // The file is written only when the PDF could be made. Whichever of the two steps fails is the
    // one whose reason is in why.
    if (!StatementBytes(*f.statement, period, true, bytes, why) || !WriteWholeFile(path, bytes, why)) {
      CommandFailure(context, Command, ShownFileName(path) + ": " + why);
      status = 1;
      continue;
    }
    context.out.Line(ShownFileName(path));
  }
  return status;
}

// The author is looked up before the books are read, so a name that finds none, or several, ends
// the command without a statement and without a PDF file.
int OneAuthor(CommandContext& context, const std::string& typed, const StatementPeriod& period,
              const std::optional<std::string>& pdf) {
  std::vector<std::string> records;
  if (const Refusal r = NamedOrAllRecords(records)) {
    CommandFailure(context, Command, r.message);
    return 1;
  }
  // With true the journal's events of records no longer in DISKY/ count too, so an author who is
  // left only in the journal is still found; the reading below takes the same events.
  const AuthorLookup lookup = LookUpAuthor(typed, records, true);
  if (!lookup.found) {
    CommandFailure(context, Command, lookup.message);
    return 1;
  }
  const std::set<std::string> wanted{lookup.name};
  AuthorReading reading = ReadAuthorBooks(context, records, true, period, &wanted);
  // Makes an empty statement when the reading has none under this name, so an author with nothing
  // to show gets a statement with its totals and no failure. One made here has no name yet, hence
  // the next line.
  AuthorStatement& statement = reading.statements[lookup.name];
  statement.author = lookup.name;
  std::string bytes, why;
  if (!StatementBytes(statement, period, pdf.has_value(), bytes, why)) {
    CommandFailure(context, Command, why);
    return 1;
  }
  if (!pdf) {
    context.out.Write(bytes);
    // The statement is given out even when a record or part of the journal could not be read; the
    // status is then 1 from the reading, though the text itself was written.
    return reading.status;
  }
  if (!WriteWholeFile(*pdf, bytes, why)) {
    CommandFailure(context, Command, ShownFileName(*pdf) + ": " + why);
    return 1;
  }
  return reading.status;
}

// A null set of wanted authors asks for all of them. What the reading failed on goes into WriteAll
// as its starting status, so files written without trouble do not turn a 1 back into 0.
int EveryAuthor(CommandContext& context, const StatementPeriod& period, const std::string& dir, bool pdf) {
  std::vector<std::string> records;
  if (const Refusal r = NamedOrAllRecords(records)) {
    CommandFailure(context, Command, r.message);
    return 1;
  }
  AuthorReading reading = ReadAuthorBooks(context, records, true, period, nullptr);
  return WriteAll(context, reading.statements, period, dir, pdf, reading.status);
}

// Only the command line is judged here, so a misuse is told before a record is read or a directory
// made. The work is run later: it holds copies of the period and the words, but context by
// reference, which has to live until the work is done.
CommandStart StartAuthorStatement(CommandContext& context, const ParsedArguments& args) {
  StatementPeriod period;
  if (UsageFault fault = PeriodArgument(args, period)) return CommandStart::Misused(fault);
  if (args.Has("all")) {
    if (!args.operands.empty()) return CommandStart::Misused({"--all takes no AUTHOR"});
    if (!args.Has("dir")) return CommandStart::Misused({"--all needs --dir DIR, the directory for the statements"});
    return CommandStart::Work([&context, period, dir = *args.Value("dir"), pdf = args.Has("pdf")] {
      return EveryAuthor(context, period, dir, pdf);
    });
  }
  if (args.Has("dir")) return CommandStart::Misused({"--dir goes with --all"});
  // For one author --pdf names the file: the words read again with a value
  // for it (the table's rule takes --pdf alone, as --all does).
  const ParsedArguments words = ParseArguments(context.words, {{"from", true}, {"to", true}, {"year", true},
                                                               {"pdf", true}, {"all"}, {"dir", true}});
  if (words.fault) return CommandStart::Misused(words.fault);
  // Counted in the second reading on purpose. For "Eva --pdf eva.pdf" the first one, where --pdf
  // has no value, leaves eva.pdf among the operands and would see two authors; here there is one.
  if (words.operands.size() != 1)
    return CommandStart::Misused({words.operands.empty() ? "name the AUTHOR, or give --all" : "give one AUTHOR"});
  std::optional<std::string> pdf = words.Value("pdf");
  // An empty FILE, as a shell passes for an unset variable in quotes, is refused here and not
  // first when the finished PDF is to be written.
  if (pdf && pdf->empty()) return CommandStart::Misused({"--pdf needs a FILE"});
  return CommandStart::Work([&context, period, typed = words.operands[0], pdf] {
    return OneAuthor(context, typed, period, pdf);
  });
}

}  // namespace

// --pdf has no value in this table because --all takes it alone: with one, the word after it would
// be taken for a file. StartAuthorStatement reads the words again for the other form.
const CommandEntry AuthorStatementCommand{
    "author-statement",
    AuthorStatementSummary,
    AuthorStatementHelp,
    {{"from", true}, {"to", true}, {"year", true}, {"pdf"}, {"all"}, {"dir", true}, {"damaged-ok"}},
    Needs::ReadsAndWarns,
    StartAuthorStatement};
