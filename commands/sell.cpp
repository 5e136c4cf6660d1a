// tvkplaty sell: the sale F4 makes (sales/sale_change.h), from the command
// line.
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/amounts.h"
#include "commands/arguments.h"
#include "commands/change_words.h"
#include "commands/command.h"
#include "commands/record_files.h"
#include "commands/sale_words.h"
#include "journal/recovery.h"
#include "numbers/field_rules.h"
#include "records/record_layout.h"
#include "records/rewrite.h"
#include "records/text_stream.h"
#include "sales/sale_change.h"

const char* const SellSummary = "sell pieces of a record, as F4 does";
// By the rule in this text, 10 pieces at 150 Kc credit an author of 25 % with 10 x 130 x 0.25 =
// 325 Kc, and -10 pieces take the same 325 Kc back.
const char* const SellHelp =
    "Usage: tvkplaty sell [--dry-run] RECORD PIECES\n"
    "\n"
    "Sells PIECES pieces of RECORD, as F4 on the screens does: the pieces sold\n"
    "grow by PIECES and every author's balance is credited with the author's\n"
    "share of PIECES x (price - 20 Kc). PIECES is a whole number as F4's field\n"
    "takes it; a negative number is pieces returned. The record is rewritten\n"
    "under the records lock in one step that either happens or not, byte for\n"
    "byte as F4 writes it, and journalled as F4's sale is (tvkplaty history\n"
    "shows it). Each author's credit and new balance are printed.\n"
    "\n"
    "RECORD is a file name in DISKY/, given as NAME or DISKY/NAME.\n"
    "\n"
    "Exit status: 0 sold, 1 refused or failed (nothing was changed unless the\n"
    "message says so), 2 a command line it cannot follow.\n"
    "\n"
    "Options:\n"
    "  --dry-run    show the credits and change nothing\n"
    "  -h, --help   show this help\n";

namespace {

// A sale's command line read, then its dry run (which only reads) or the
// sale under the rewrite's lock.
class SellRun {
 public:
  SellRun(CommandContext& c, std::string record, int32_t pieces) : c_(c), record_(std::move(record)), pieces_(pieces) {}

  // The lock step of a real sale. It binds stream_ and begins the rewrite that Sell goes on with;
  // Sell binds nothing itself, so it must not run without this. An empty Refusal means success.
  Refusal Begin() {
    stream_.Bind(RecordPath(record_));
    if (Failure e = BeginRecordRewrite(stream_)) return {LockFailureText(e, ShownRecordPath(record_))};
    return {};
  }

  // Works without Begin, so it binds and opens the stream itself. No JournalledChange is made
  // here, which leaves nothing to commit or abandon.
  int DryRun() {
    stream_.Bind(RecordPath(record_));
    stream_.OpenRead();
    SaleWords words(record_, pieces_);
    Failure f;
    // MakeSale runs only when opening the stream left no failure to take; either way f ends up
    // with the failure to report.
    if (!TakeLineFailure(f)) f = MakeSale(stream_, nullptr, pieces_, words);
    if (f) {
      // Both codes are told as a missing record, before the general message, whose advice to run
      // check would not help there.
      if (f.code == 2 || f.code == 3) return Refuse(ShownRecordPath(record_) + ": no such record");
      return Refuse(FailureText(f) + "; the record cannot be sold from while it does not read cleanly (run "
                                     "tvkplaty check)");
    }
    Print(words);
    c_.out.Line("(dry run: nothing was changed)");
    return 0;
  }

  // Under the lock, an interrupted operation settled: the sale.
  int Sell() {
    SaleWords words(record_, pieces_);
    JournalledChange change;
    // The words are gathered while the sale is prepared, but printed only further down, so a sale
    // that fails here shows no credits.
    if (Failure f = PrepareSale(stream_, record_, pieces_, std::time(nullptr), change, &words)) {
      change.Abandon();
      // Commit is not reached on this path, so the rewrite begun in Begin has to be given up here,
      // after the change itself.
      AbandonRecordRewrite();
      if (f.code == 2 || f.code == 3) return Refuse(ShownRecordPath(record_) + ": no such record");
      return Refuse(FailureText(f) + "; nothing was changed");
    }
    // The commit point: the TempFile takes the record's place; the rest
    // follows, and the lock is released.
    if (CommitFailure f = change.Commit()) {
      // Commit can fail when the sale is already made. The credits are then printed all the same,
      // because they hold, and the failure still ends the command with 1.
      if (f.state == StepState::Made) Print(words);
      return Refuse(CommitFailureText(f, "the sale"));
    }
    Print(words);
    return 0;
  }

 private:
  CommandContext& c_;
  std::string record_;
  int32_t pieces_;
  // A member because Begin binds it and Sell uses it in a later call.
  TextStream stream_;

  // Gives back the exit status, so that a caller can say the message and end in one return.
  int Refuse(const std::string& message) {
    CommandFailure(c_, c_.command, message);
    return 1;
  }
  void Print(const SaleWords& words) {
    for (const std::string& line : words.Lines()) c_.out.Line(line);
  }
};

// Sorts out the command line before any run is set up: a wrong count or a bad record argument is a
// misuse, while a name or number that cannot be sold with is refused with status 1.
CommandStart StartSell(CommandContext& c, const ParsedArguments& args) {
  if (args.operands.size() != 2)
    return CommandStart::Misused({std::string(args.operands.size() < 2 ? "too few" : "too many") +
                                  " arguments: tvkplaty sell [--dry-run] RECORD PIECES"});
  std::vector<std::string> named;
  if (UsageFault fault = RecordArguments({args.operands[0]}, named)) return CommandStart::Misused(fault);
  const std::string record = named.front();
  auto refused = [&](const std::string& message) {
    CommandFailure(c, c.command, message);
    return CommandStart::Done(1);
  };
  if (record[0] == '.') return refused(ShownRecordPath(record) + ": a hidden file is no record");
  // A change's TempFile takes the record's place at the commit, so it must not be sold from as a
  // record of its own.
  if (IsTempFile(RecordPath(record)))
    return refused(ShownRecordPath(record) + ": the temporary file of a change is no record");
  const std::optional<int32_t> pieces = PiecesFromWord(OneWord(args.operands[1]));
  if (!pieces)
    return refused("\"" + ShownFileName(args.operands[1]) +
                   "\" is not a number of pieces: give a whole number (negative for pieces returned), as F4 takes it");
  // Shared by the lock and work functions, which outlive this call: Sell has to find the stream_
  // that Begin bound in the same SellRun.
  auto run = std::make_shared<SellRun>(c, record, *pieces);
  // Returns before a lock is set, so a dry run never calls Begin.
  if (args.Has("dry-run")) return CommandStart::Work([run] { return run->DryRun(); }, Needs::ReadsAndWarns);
  CommandStart start = CommandStart::Work([run] { return run->Sell(); });
  start.lock = [run] { return run->Begin(); };
  return start;
}

}  // namespace

const CommandEntry SellCommand{"sell",         SellSummary, SellHelp, {{"dry-run"}}, Needs::RewritesRecord, StartSell,
                               true,           true};
