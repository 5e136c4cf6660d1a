// tvkplaty check [RECORD...]: every record read as the screens read it, and
// every problem reported in the form compilers use, so that editors jump to it:
//
//   DISKY/HRA:3: error: the number of pieces sold "12x" is not a number
//   DISKY/ATLAS:1: warning: the lines end with LF alone; ...
//
// Errors are what would stop the screens or lose data at the next change of
// the record; warnings are what a clerk should know. Exit status 0 when there
// is no error, 1 when there is any.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands/amounts.h"
#include "commands/arguments.h"
#include "commands/command.h"
#include "commands/journal_events.h"
#include "commands/journal_proof.h"
#include "journal/entry_hash.h"
#include "commands/record_files.h"
#include "files/file_calls.h"
#include "journal/journal.h"
#include "numbers/money.h"
#include "numbers/number_forms.h"
#include "records/record_layout.h"
#include "journal/recovery.h"
#include "journal/statement_archive.h"

const char* const CheckSummary = "read every record as the screens do and report its problems";

const char* const CheckHelp =
    "Usage: tvkplaty check [--head HASH] [RECORD...]\n"
    "\n"
    "Reads every record in DISKY/ (or the RECORDs named, each as NAME or\n"
    "DISKY/NAME) exactly as the screens read them and reports each problem as\n"
    "\n"
    "  DISKY/NAME:LINE: error: MESSAGE\n"
    "  DISKY/NAME:LINE: warning: MESSAGE\n"
    "\n"
    "followed by a summary line. Errors would stop the screens or lose data at\n"
    "the next sale or payout: a number the program refuses, line ends that the\n"
    "program would merge into one line, a record that ends before its first\n"
    "author, a last author cut short, lines after the last author that would be\n"
    "read as one more author, a name longer than a change keeps (255\n"
    "characters), a file that cannot be read. Warnings: LF line ends, shares\n"
    "that do not sum to 100 %, a price under 20 Kc (every sale then makes a\n"
    "debt), a name longer than the record view shows, an empty line in front of\n"
    "a number, a TempFile left behind, a missing DISKY/ directory, a record\n"
    "changed outside the program since the journal last saw it, DISKY/ on a\n"
    "network file system or a FUSE mount (the records lock may not reach the\n"
    "programs of other hosts).\n"
    "\n"
    "With no RECORD named it also checks the journal and the statement\n"
    "archive in DISKY/.tvkplaty/. Errors: an entry torn in the middle of the\n"
    "journal, an entry that cannot be read, a payout whose archived statement\n"
    "is missing or has a line its entry does not make (an author's share or\n"
    "payment, the product, price, pieces sold or total), a second copy of a\n"
    "statement. Warnings: an archived statement the journal does not know,\n"
    "an operation that was interrupted and is not settled yet (the next start\n"
    "of the program or change settles it), an incomplete last entry.\n"
    "\n"
    "Changes nothing. Exit status: 0 no error found, 1 an error found, 2 a\n"
    "command line it cannot follow.\n"
    "\n"
    "The journal's head (its last entry's id and hash) is printed as a note;\n"
    "--head HASH, a head written down earlier, is an error when the journal no\n"
    "longer holds that entry unchanged.\n"
    "\n"
    "Options:\n"
    "  --head HASH  prove that the journal still holds the head HASH\n"
    "  -h, --help   show this help\n";

namespace {

// The record view: the header row is 74 columns wide, and a character written
// into its last column clears the row; author names start in the list's first
// column and the share is placed in front of column 50 by its digit count.
constexpr size_t ViewHeaderWidth = 74;
// The share's last digit stands in column 49, so a longer share starts further left and leaves
// less room for the name.
constexpr int ViewShareColumn = 50;

struct Counts {
  int errors = 0, warnings = 0;
};

// Prints a finding as soon as it is given and tallies it, so callers do any sorting beforehand. It
// keeps a reference to the context, which has to outlive it.
class Report {
 public:
  Report(CommandContext& context) : c_(context) {}

  // A line of 0 means the whole file: the number is left out and the text reads "DISKY/ATLAS:
  // warning: ...". The place is written as it comes, so it has to be UTF-8 already, while the
  // message is taken as CP437 because it may quote names from records.
  void Finding(const std::string& where, int line, RecordFinding::Kind kind, const std::string& message) {
    std::string text = where;
    if (line > 0) text.append(1, ':').append(std::to_string(line));
    text += ": ";
    const bool error = kind == RecordFinding::Kind::Error;
    if (c_.colour) text += error ? "\033[1;31m" : "\033[1;35m";
    text += error ? "error" : "warning";
    if (c_.colour) text += "\033[0m";
    text += ": ";
    AppendUtf8FromCp437(text, message);
    c_.out.Line(text);
    // The conditional yields the counter itself, not a copy, so the increment lands in counts.
    ++(error ? counts.errors : counts.warnings);
  }
  // A line that is neither: counted in no summary.
  void Note(const std::string& where, int64_t line, const std::string& message) {
    c_.out.Line(where + ":" + std::to_string(line) + ": note: " + message);
  }

  Counts counts;

 private:
  CommandContext& c_;
};

// Rounds before counting, since the width wanted is that of the whole number: 33.3 gives 2 digits,
// 99.6 becomes 100 and gives 3.
int DigitCount(const Real6& x) { return static_cast<int>(IntegerText(RoundedToInt32(x.Value())).size()); }

// What the journal knows, read once for all the records checked.
struct JournalKnowledge {
  struct Seen {
    std::string digest;  // what the last change left
    std::string when;    // its local date and time
    int64_t line = 0;
  };
  std::map<std::string, Seen> lastSeen;  // by record file name
  std::set<std::string> statements;      // the archive names of the payouts
  // The opposite direction to the set above: the set tells whether an archived file is known,
  // while these entries keep the record, time and line needed to report a payout whose file is
  // gone.
  struct Payout {
    std::string record, statement, when;
    int64_t line;
  };
  std::vector<Payout> payouts;
  std::vector<JournalProblem> problems;
  JournalScan scan;
  JournalProof proof;
  std::string head;         // --head: the hash written down earlier
  int64_t headFound = 0;    // the line of its entry, 0 when none has it
  std::string headFoundId;
};

// Gathers in one scan what the record checks and CheckJournal need. Events are handled in scan
// order, so a later entry for a record replaces the earlier one in lastSeen. Problems are stored,
// not printed, so that they can be sorted with the other findings.
JournalKnowledge ReadJournal(const std::string& head) {
  JournalKnowledge k;
  k.head = head;
  k.scan = ScanJournal(
      [&](const JournalEvent& e) {
        k.proof.Event(e);
        // The test for an empty head keeps an entry without a hash from matching when --head was
        // not given.
        if (!head.empty() && e.hash == head) {
          k.headFound = e.line;
          k.headFoundId = e.id;
        }
        const std::string when = e.date + " " + e.time;
        // Recovery entries, and entries with an empty or "none" digest, leave the previous digest
        // in place, so the record is still compared with the last real one.
        if (e.kind != JournalEvent::Kind::Recovery && !e.digestAfter.empty() && e.digestAfter != "none")
          k.lastSeen[e.record] = {e.digestAfter, when, e.line};
        // A payout that names no statement is left out of both collections, so no file is expected
        // for it.
        if (e.kind == JournalEvent::Kind::Payout && !e.statement.empty()) {
          k.statements.insert(e.statement);
          k.payouts.push_back({e.record, e.statement, when, e.line});
        }
      },
      [&](const JournalProblem& p) { k.problems.push_back(p); });
  return k;
}

// The journal and the statement archive, when no record is named.
void CheckJournal(Report& report, const JournalKnowledge& k) {
  // Without a complete scan, the archived statements would look unknown to the journal, so one
  // error is reported and the rest is skipped.
  if (k.scan.failed) {
    report.Finding(JournalPath, 0, RecordFinding::Kind::Error, k.scan.failure);
    return;
  }
  // The journal's own findings, in the order of their lines.
  std::vector<RecordFinding> found;
  // The chain test comes first because such a problem brings its own message; the two fixed texts
  // serve the torn and the unreadable entries.
  for (const JournalProblem& p : k.problems)
    found.push_back({RecordFinding::Kind::Error, static_cast<int>(p.line),
                     p.chain ? p.message
                     : p.torn ? "an entry torn in the middle of the journal: every command leaves it out, so history, "
                                "owed and the books miss what it held"
                              : "an entry whose figures cannot be read: every command leaves it out"});
  for (const RecordFinding& f : k.proof.Findings()) found.push_back(f);
  // A lost entry has no line of its own, so the error is placed at the line of the present head.
  if (!k.head.empty() && k.headFound == 0)
    found.push_back({RecordFinding::Kind::Error, static_cast<int>(k.scan.headLine),
                     "the head " + k.head + " written down earlier is not in the journal: its entry is gone, or "
                                            "was changed"});
  const bool pending = UnsettledOperationLeft();
  // When an operation is unsettled, the warning further down covers the interruption, so a torn
  // last entry is not reported beside it.
  if (k.scan.tornTailLine > 0 && !pending)
    found.push_back({RecordFinding::Kind::Warning, static_cast<int>(k.scan.tornTailLine),
                     "the last entry is incomplete (writing it was cut short) and is not counted"});
  for (const JournalKnowledge::Payout& p : k.payouts) {
    struct stat st;
    // StatPath is true when the call fails, so a finding is made for a statement that could not be
    // found on disk.
    if (StatPath(ArchivePath(p.statement), st))
      found.push_back({RecordFinding::Kind::Error, static_cast<int>(p.line),
                       "the payout of " + p.record + " on " + p.when + " names the statement \"" + p.statement +
                           "\", which is missing from " + StatementsDirectory + "/"});
  }
  // The findings come from several sources and are put in line order here. The stable sort keeps
  // those of one line in the order they were added.
  std::stable_sort(found.begin(), found.end(),
                   [](const RecordFinding& a, const RecordFinding& b) { return a.line < b.line; });
  if (k.scan.firstChainedLine > 0 && k.scan.earlierEntries > 0)
    report.Note(JournalPath, k.scan.firstChainedLine,
                "the " + std::to_string(k.scan.earlierEntries) +
                    " entries before this one were written before entries were linked to each other: each is "
                    "proved by its own check alone");
  for (const RecordFinding& f : found) report.Finding(JournalPath, f.line, f.kind, f.message);
  if (k.headFound > 0)
    report.Note(JournalPath, k.headFound, "the journal still holds the head " + k.head + " written down earlier (" +
                                              k.headFoundId + ")");
  if (!k.scan.headHash.empty())
    report.Note(JournalPath, k.scan.headLine,
                "the head: " + k.scan.headId + " " + k.scan.headHash +
                    " (tvkplaty check --head HASH proves later that the journal still holds it)");
  if (pending) {
    // The warning text may end in line breaks, which would split the report's single line, so they
    // are cut off. The finding is placed at the pending file if there is one, otherwise at the
    // journal.
    std::string warning = UnsettledOperationWarning();
    while (!warning.empty() && warning.back() == '\n') warning.pop_back();
    report.Finding(PendingExists() ? PendingPath : JournalPath, 0, RecordFinding::Kind::Warning,
                   warning.empty() ? "an interrupted operation is not settled yet" : warning);
  }
  DIR* dir = nullptr;
  // OpenDirectory is true on failure. A directory that does not exist is no error in itself:
  // payouts whose statements are missing have been reported above, and without files there is
  // nothing left to compare.
  if (OpenDirectory(StatementsDirectory, dir)) {
    if (errno != ENOENT)
      report.Finding(StatementsDirectory, 0, RecordFinding::Kind::Error, "cannot be read: " + FailureWords(errno));
    return;
  }
  std::vector<std::string> names;
  for (const dirent* entry = nullptr; !ReadDirectory(dir, entry, StatementsDirectory) && entry != nullptr;) {
    // Copied at once, because the entry belongs to the directory stream and may be overwritten by
    // the next read.
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(name);
  }
  CloseDirectory(dir);
  // Directory order is not defined, so sorting makes the output the same from run to run.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string where = std::string(StatementsDirectory) + "/" + ShownFileName(name);
    // A match at position 0 means the name starts with this prefix. It has to be tested before the
    // branch below, which passes over names that begin with a dot.
    if (name.rfind(".unsettled-", 0) == 0)
      report.Finding(where, 0, RecordFinding::Kind::Warning,
                     "the statement of an interrupted payout whose record had been changed by hand, kept for a "
                     "person to look at; the payout did not happen");
    else if (name[0] != '.' && k.statements.count(name) == 0) {
      // A copy of a payout's statement under a name of its own is that payout archived twice.
      std::string text;
      int error = 0;
      // CopyOf gives the name of the statement this text repeats, or an empty string. A file that
      // cannot be read also gives an empty string and so ends up as the warning below, not as a
      // second copy.
      const std::string copied = ReadWhole(ArchivePath(name), text, error) ? k.proof.CopyOf(text) : "";
      if (!copied.empty())
        report.Finding(where, 0, RecordFinding::Kind::Error,
                       "a second copy of the statement \"" + copied + "\" of the payout at line " +
                           std::to_string(k.proof.PayoutLine(copied)) + " of the journal: one payout archived twice");
      else
        report.Finding(where, 0, RecordFinding::Kind::Warning, "an archived statement the journal does not know");
    }
  }
}

// Checks one record, reporting what it finds.
void CheckRecord(Report& report, const std::string& name, const JournalKnowledge& journal) {
  // The record is read once, with the checks of single authors made during the walk and those that
  // need the whole record made after it. All findings are collected first and printed in line
  // order at the end.
  const std::string where = ShownRecordPath(name);
  std::vector<RecordFinding> found;
  long double shareSum = 0;
  int firstShareLine = 0;
  RecordHeader header;

  // The record's digest by the algorithm of the journal's last digest of it.
  const auto seen = journal.lastSeen.find(name);
  // Digests can be compared just when they come from the same algorithm, so the walk uses that of
  // the digest in the journal. A record the journal has not seen, or a digest of unknown form,
  // falls back to Xxh3x128.
  const DigestKind kind = seen == journal.lastSeen.end()
                              ? DigestKind::Xxh3x128
                              : DigestKindOf(seen->second.digest).value_or(DigestKind::Xxh3x128);
  RecordWalk walk = WalkRecordFile(
      name, [&](const RecordHeader& h) { header = h; },
      [&](const RecordAuthor& a) {
        shareSum += a.share.Value();
        if (firstShareLine == 0) firstShareLine = a.shareLine;
        // The columns left for the name: a share of 40 has 2 digits and leaves 50 - 1 - 2 = 47, a
        // share of 100 leaves 46.
        const int shown = ViewShareColumn - 1 - DigitCount(a.share);
        // With a share of 40, a name of 47 characters passes and one of 48 is warned about. Names
        // over 255 characters are left out here, because check treats them as an error and not as
        // a matter of display.
        if (a.nameLength > static_cast<size_t>(shown) && a.nameLength <= 255)
          found.push_back({RecordFinding::Kind::Warning, a.nameLine,
                           "the author's name has " + std::to_string(a.nameLength) +
                               " characters; the record view shows only the first " + std::to_string(shown)});
      },
      kind);

  // The header and the share sum are complete just for a readable record. Outside this branch
  // priceWhole may hold no value, and the dereference below would be undefined.
  if (walk.readable) {
    // With a piece cost of 20 Kc, a price of 15 Kc leaves the authors 5 Kc in debt for each piece
    // sold. A price equal to the cost is accepted.
    if (*header.priceWhole < PieceCost)
      found.push_back({RecordFinding::Kind::Warning, header.priceLine,
                       "the price " + IntegerForm(*header.priceWhole) + " Kc is under " + IntegerForm(PieceCost) +
                           " Kc: every sale takes " + IntegerForm(PieceCost) +
                           " Kc a piece, so it makes a debt for the authors"});
    // The header row of the record view, as the view writes it.
    const std::string viewHeader = header.name + " (" + FixedForm(header.price.Value(), 0) + ",- Kc/kus) " +
                                   FixedForm(header.sold.Value(), 0) + "ks -> ZISK: " +
                                   FixedForm(header.price.Value() * header.sold.Value(), 0) + ",- Kc";
    // 73 characters still fit; the 74th would reach the last column and clear the row. The fixed
    // words take 30, so the name and the three figures have 43 between them. Names are CP437, one
    // byte a character, so size() counts columns.
    if (viewHeader.size() >= ViewHeaderWidth && header.nameLength <= 255)
      found.push_back({RecordFinding::Kind::Warning, header.nameLine,
                       "the product name with its figures takes " + std::to_string(viewHeader.size()) +
                           " characters, more than the 73 the record view shows in its header"});
    // A wrong sum belongs to no single line, so it is placed at the first share.
    if (!SharesSumToHundred(shareSum))
      found.push_back({RecordFinding::Kind::Warning, firstShareLine,
                       "the shares sum to " + ShareSumText(shareSum) + " %, not 100 %"});
  }
  // Added outside the readable branch, so that a record which could not be read through still
  // reports why.
  for (const RecordFinding& f : walk.findings) found.push_back(f);
  if (seen != journal.lastSeen.end() && !walk.digest.empty() && walk.digest != seen->second.digest)
    found.push_back({RecordFinding::Kind::Warning, 0,
                     "the record was changed outside the program since the journal last saw it (" +
                         seen->second.when + ", line " + std::to_string(seen->second.line) +
                         " of the journal); export --ledger books any change of its balances as an adjustment"});
  std::stable_sort(found.begin(), found.end(),
                   [](const RecordFinding& a, const RecordFinding& b) { return a.line < b.line; });
  for (const RecordFinding& f : found) report.Finding(where, f.line, f.kind, f.message);
}

}  // namespace

namespace {

// Runs the checks from the outside in: the file system, then the records, then the journal and
// archive, and last the summary. The journal is read before the records, because CheckRecord needs
// the last digests from it.
int Check(CommandContext& context, const std::vector<std::string>& names, const std::string& head) {
  Report report(context);
  size_t checked = 0;
  const std::string shared = SharedFileSystemWarning(FileSystemKindAt(RecordsDirectory));
  if (!shared.empty()) report.Finding(RecordsDirectory, 0, RecordFinding::Kind::Warning, shared);
  // Read even when records are named, for the comparison of digests; CheckJournal itself runs just
  // when none is named.
  const JournalKnowledge journal = ReadJournal(head);
  if (names.empty()) {
    RecordList list = ListRecords();
    // A missing directory is a warning and leaves the exit status at 0, while one that exists but
    // cannot be read is an error. In both cases the loop below takes whatever names were listed.
    if (!list.directoryFound && list.error == 0) {
      report.Finding(RecordsDirectory, 0, RecordFinding::Kind::Warning,
                     "the records directory does not exist here (the program works on DISKY/ under the working "
                     "directory)");
    } else if (list.error != 0) {
      report.Finding(RecordsDirectory, 0, RecordFinding::Kind::Error, "cannot be read: " + FailureWords(list.error));
    }
    for (const std::string& name : list.names) {
      CheckRecord(report, name, journal);
      ++checked;
    }
    // A leftover temporary file is reported by itself and is not counted among the records
    // checked.
    if (list.staleTempFile)
      report.Finding(ShownRecordPath(TempFileName), 0, RecordFinding::Kind::Warning,
                     "a change that did not finish left this temporary file; the records are whole, and the next "
                     "sale or payout removes it");
    CheckJournal(report, journal);
  } else {
    for (const std::string& name : names) {
      CheckRecord(report, name, journal);
      ++checked;
    }
  }

  // Adds the "s" for any number but 1: "0 errors", "1 error", "2 errors".
  auto plural = [](int n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
  };
  std::string summary = plural(static_cast<int>(checked), "record") + " checked: ";
  if (report.counts.errors == 0 && report.counts.warnings == 0)
    summary += "no problems";
  else
    summary += plural(report.counts.errors, "error") + ", " + plural(report.counts.warnings, "warning");
  context.out.Line(summary);
  // Warnings appear in the summary but do not change the exit status.
  return report.counts.errors > 0 ? 1 : 0;
}

// An unsettled operation is one of check's findings, not a warning beside them.
CommandStart StartCheck(CommandContext& context, const ParsedArguments& args) {
  std::vector<std::string> names;
  if (UsageFault fault = RecordArguments(args.operands, names)) return CommandStart::Misused(fault);
  // An absent option becomes an empty string, which the rest of the code reads as "no head to
  // prove".
  const std::string head = args.Value("head").value_or("");
  // Has is asked instead of testing for an empty text, so an empty value given after --head is
  // refused and not mistaken for an absent option.
  if (args.Has("head") && !IsHashText(head))
    return CommandStart::Misused({"--head takes a hash as check prints it: 64 digits 0-9 and a-f"});
  // The names and the head are copied into the work, since these locals are gone by the time it
  // runs; the context is held by reference.
  return CommandStart::Work([&context, names, head] { return Check(context, names, head); });
}

}  // namespace

// The true beside "head" marks an option that takes a value, the one StartCheck fetches with
// args.Value.
const CommandEntry CheckCommand{"check", CheckSummary, CheckHelp, {{"head", true}}, Needs::ReadsRecords, StartCheck,
                                false};
