// tvkplaty statements [--csv]: the archived payout statements.
// tvkplaty statements show NAME | RECORD --last: one of them, in UTF-8 with
// LF line ends.
// tvkplaty statements reprint NAME | RECORD --last: one of them back into
// print.txt.
//
//   NAME                                TIME                 RECORD   PAID
//   2026-12-24T08-07-03Z-001 ATLAS.txt  2026-12-24 09:07:03  ATLAS    5186
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "commands/arguments.h"
#include "commands/command.h"
#include "commands/journal_proof.h"
#include "commands/output.h"
#include "commands/record_files.h"
#include "files/file_calls.h"
#include "files/file_io.h"
#include "records/record_layout.h"
#include "journal/pending_marker.h"
#include "journal/recovery.h"
#include "journal/statement_archive.h"

const char* const StatementsSummary = "list, show or print again the archived payout statements";

const char* const StatementsHelp =
    "Usage: tvkplaty statements [--csv [--bom]]\n"
    "       tvkplaty statements show NAME | RECORD --last\n"
    "       tvkplaty statements reprint NAME | RECORD --last\n"
    "\n"
    "Every payout keeps its statement in DISKY/.tvkplaty/statements/, byte for\n"
    "byte as it went to print.txt, under a name made of the UTC time of the\n"
    "payout, a sequence number and the record's file name.\n"
    "\n"
    "Without a subcommand, lists them oldest first: the archive name, the local\n"
    "time of the payout, the record and the total paid in whole crowns. With\n"
    "--csv, the same as CSV after the header line\n"
    "\n"
    "  name,time,record,paid\n"
    "\n"
    "show NAME prints the statement NAME converted to UTF-8 with LF line ends.\n"
    "NAME is the name as listed (the .txt may be left off; pasted without\n"
    "quotes, its two words are taken as one name), or its id alone, the part\n"
    "before the blank (2026-12-24T08-07-03Z-001). RECORD --last names the newest\n"
    "statement of RECORD (NAME or DISKY/NAME). reprint puts the statement back\n"
    "into print.txt byte for byte, replaced as a payout replaces it, for a\n"
    "statement that must be printed again; it is the only one of these that\n"
    "changes a file.\n"
    "\n"
    "Exit status: 0 done, 1 no such statement or a file that could not be read\n"
    "or written, 2 a command line it cannot follow.\n"
    "\n"
    "Options:\n"
    "  --csv        list as CSV\n"
    "  --bom        begin the CSV with the UTF-8 byte-order mark (for spreadsheets)\n"
    "  --last       show or reprint the newest statement of RECORD\n"
    "  -h, --help   show this help\n";

namespace {

// when and record are parsed out of the file name; the file itself is not opened for them.
struct Statement {
  std::string name;  // the file name in the archive, bytes
  std::time_t when = 0;
  std::string record;
};

// The archived statements, sorted by name (which sorts them by time).
bool ListStatements(std::vector<Statement>& list, int& error) {
  DIR* dir = nullptr;
  if (OpenDirectory(StatementsDirectory, dir)) {
    error = errno;
    return errno == ENOENT;  // no payout yet
  }
  for (const dirent* d = nullptr; !ReadDirectory(dir, d, StatementsDirectory) && d != nullptr;) {
    Statement s;
    s.name = d->d_name;
    int sequence = 0;
    if (s.name.empty() || s.name[0] == '.') continue;
    if (!ParseArchiveName(s.name, s.when, sequence, s.record)) continue;
    list.push_back(std::move(s));
  }
  CloseDirectory(dir);
  std::sort(list.begin(), list.end(), [](const Statement& a, const Statement& b) { return a.name < b.name; });
  return true;
}

std::string LocalTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// The statement a command line asks for: a name as listed (shown in UTF-8;
// the .txt may be left off), its id alone (the part before the space: time
// and sequence number), or with last the newest statement of a record.
struct Wanted {
  std::string name;  // the words of the command line, one blank between them
  bool last = false;  // name is a record's (its file name)
};

// The statement wanted, or the refusal that says why there is none.
const Statement* Find(const std::vector<Statement>& list, const Wanted& wanted, Refusal& refusal) {
  if (wanted.last) {
    for (auto s = list.rbegin(); s != list.rend(); ++s)
      if (SameRecordName(s->record, wanted.name)) return &*s;
    refusal = {"no statement of " + ShownRecordPath(wanted.name) + " (see tvkplaty statements)"};
    return nullptr;
  }
  for (const Statement& s : list) {
    const std::string shown = ShownFileName(s.name);
    if (shown == wanted.name || shown == wanted.name + ".txt" || s.name == wanted.name) return &s;
  }
  // The id is unique among the statements of one record only: two records
  // paid out in the same second each have their own -001.
  std::vector<const Statement*> found;
  for (const Statement& s : list)
    if (s.name.compare(0, s.name.find(' '), wanted.name) == 0) found.push_back(&s);
  if (found.size() == 1) return found.front();
  if (found.empty()) {
    refusal = {"no statement '" + EscapedText(wanted.name) + "' (see tvkplaty statements)"};
    return nullptr;
  }
  std::string names;
  for (const Statement* s : found) names += (names.empty() ? "" : ", ") + ShownFileName(s->name);
  refusal = {"'" + EscapedText(wanted.name) + "' is the id of " + std::to_string(found.size()) +
             " statements (" + names + "): give the whole name"};
  return nullptr;
}

int List(CommandContext& context, bool csv, bool bom) {
  std::vector<Statement> list;
  int error = 0;
  if (!ListStatements(list, error)) {
    CommandFailure(context, "statements", std::string(StatementsDirectory) + ": " + FailureWords(error));
    return 1;
  }
  int status = 0;
  CsvRow row;
  Table table({{"NAME"}, {"TIME"}, {"RECORD"}, {"PAID", Table::Align::Right}});
  if (bom) context.out.Write(Utf8ByteOrderMark);
  if (csv) row.Field("name").Field("time").Field("record").Field("paid").WriteTo(context.out);
  for (const Statement& s : list) {
    std::string text;
    std::string paid;
    if (ReadWhole(ArchivePath(s.name), text, error)) {
      paid = StatementTotal(text);
    } else {
      CommandFailure(context, "statements", ArchivePath(ShownFileName(s.name)) + ": " + FailureWords(error));
      status = 1;
    }
    const std::string name = ShownFileName(s.name), when = LocalTime(s.when), record = ShownFileName(s.record);
    if (csv)
      row.Field(name).Field(when).Field(record).Field(paid).WriteTo(context.out);
    else
      table.Row({name, when, record, paid});
  }
  if (!csv) table.WriteTo(context.out);
  return status;
}

// The archived statement wanted, or none once its refusal is said.
std::optional<Statement> FindOrSay(CommandContext& context, const Wanted& wanted) {
  std::vector<Statement> list;
  int error = 0;
  ListStatements(list, error);
  Refusal none;
  const Statement* s = Find(list, wanted, none);
  if (s == nullptr) {
    CommandFailure(context, "statements", none.message);
    return std::nullopt;
  }
  return *s;
}

int Show(CommandContext& context, const Wanted& wanted) {
  const std::optional<Statement> s = FindOrSay(context, wanted);
  if (!s) return 1;
  int error = 0;
  std::string bytes;
  if (!ReadWhole(ArchivePath(s->name), bytes, error)) {
    CommandFailure(context, "statements", ArchivePath(ShownFileName(s->name)) + ": " + FailureWords(error));
    return 1;
  }
  // CR LF, and a CR or an LF alone, each end one line; the last line gets its
  // LF, which the statement itself leaves off.
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 4);
  size_t start = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n') continue;
    AppendUtf8FromCp437(text, std::string_view(bytes).substr(start, i - start));
    if (i == bytes.size()) {
      if (i > start) text += '\n';
      break;
    }
    text += '\n';
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  context.out.Write(text);
  return 0;
}

// Under the records lock alone (no payout can write print.txt meanwhile), an
// interrupted payout settled first: it would put its own statement into
// print.txt at the next start.
int Reprint(CommandContext& context, const Wanted& wanted) {
  const std::optional<Statement> s = FindOrSay(context, wanted);
  if (!s) return 1;
  if (JournalError e = ReplacePrintFile(s->name)) {
    CommandFailure(context, "statements",
                   ShownFileName(e.path) + ": " + (e.code == 5 ? std::string("access denied") : "error " + std::to_string(e.code)) +
                       " (" + e.item + "); print.txt is as it was");
    return 1;
  }
  context.out.Line("print.txt now holds the statement " + ShownFileName(s->name));
  return 0;
}

CommandStart StartStatements(CommandContext& context, const ParsedArguments& args) {
  const std::vector<std::string>& words = args.operands;
  if (UsageFault fault = ByteOrderMarkFault(args, args.Has("csv") && words.empty()))
    return CommandStart::Misused(fault);
  if (words.empty()) {
    if (args.Has("last")) return CommandStart::Misused({"--last is for show and reprint"});
    return CommandStart::Work([&context, csv = args.Has("csv"), bom = args.Has("bom")] {
      return List(context, csv, bom);
    }, Needs::Nothing);
  }
  const std::string& sub = words[0];
  if (sub != "show" && sub != "reprint")
    return CommandStart::Misused({"unknown subcommand '" + EscapedText(sub) + "'"});
  if (words.size() < 2)
    return CommandStart::Misused({EscapedText(sub) + " takes a NAME, as tvkplaty statements lists it, or RECORD --last"});
  if (args.Has("csv")) return CommandStart::Misused({"--csv is for the list only"});
  // A name with a blank, pasted without quotes, comes as several words.
  Wanted wanted;
  for (size_t i = 1; i < words.size(); ++i) wanted.name += (i > 1 ? " " : "") + words[i];
  wanted.last = args.Has("last");
  if (wanted.last)
    if (UsageFault fault = RecordArgument(wanted.name, wanted.name)) return CommandStart::Misused(fault);

  if (sub == "reprint") {
    CommandStart start = CommandStart::Work([&context, wanted] { return Reprint(context, wanted); });
    start.untouched = "nothing was printed again";
    return start;
  }
  return CommandStart::Work([&context, wanted] { return Show(context, wanted); }, Needs::ReadsRecords);
}

}  // namespace

// The list reads no record; show and reprint say what they need.
const CommandEntry StatementsCommand{
    "statements", StatementsSummary, StatementsHelp, {{"csv"}, {"bom"}, {"last"}}, Needs::ChangesRecords, StartStatements};
