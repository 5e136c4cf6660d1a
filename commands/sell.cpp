// tvkplaty sell: the sale F4 makes (sales/sale_change.h), from the command
// line.
#include <cctype>
#include <ctime>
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

constexpr const char* Command = "sell";

int Refuse(CommandContext& c, const std::string& message) {
  CommandFailure(c, Command, message);
  return 1;
}

int DryRun(CommandContext& c, const std::string& record, int32_t pieces) {
  RecordsReadLock lock;
  std::string why;
  if (!lock.Take(why)) return Refuse(c, why);
  const std::string unsettled = UnsettledOperationWarning();
  if (!unsettled.empty()) c.err.Line(c.program + " " + Command + ": warning: " + unsettled);
  TextStream stream;
  stream.Bind(RecordPath(record));
  stream.OpenRead();
  SaleWords words(record, pieces);
  Failure f;
  if (!TakeLineFailure(f)) f = MakeSale(stream, nullptr, pieces, words);
  if (f) {
    if (f.code == 2 || f.code == 3) return Refuse(c, ShownRecordPath(record) + ": no such record");
    return Refuse(c, FailureText(f) + "; the record cannot be sold from while it does not read cleanly (run "
                                      "tvkplaty check)");
  }
  for (const std::string& line : words.Lines()) c.out.Line(line);
  c.out.Line("(dry run: nothing was changed)");
  return 0;
}

int Sell(CommandContext& c, const std::string& record, int32_t pieces) {
  TextStream stream;
  stream.Bind(RecordPath(record));
  if (Failure e = BeginRecordRewrite(stream)) return Refuse(c, LockFailureText(e, ShownRecordPath(record)));
  const std::time_t now = std::time(nullptr);
  RecoveryReport recovery;
  if (JournalError e = SettleInterrupted(now, recovery)) {
    AbandonRecordRewrite();
    c.err.Write(RecoveryFailureAdvice(e));
    return 1;
  }
  c.out.Write(RecoveryMessage(recovery));
  SaleWords words(record, pieces);
  JournalledChange change;
  if (Failure f = PrepareSale(stream, record, pieces, now, change, &words)) {
    change.Abandon();
    AbandonRecordRewrite();
    if (f.code == 2 || f.code == 3) return Refuse(c, ShownRecordPath(record) + ": no such record");
    return Refuse(c, FailureText(f) + "; nothing was changed");
  }
  // The commit point: the TempFile takes the record's place; the rest
  // follows, and the lock is released.
  if (CommitFailure f = change.Commit()) {
    if (f.state == StepState::Made)
      for (const std::string& line : words.Lines()) c.out.Line(line);
    return Refuse(c, CommitFailureText(f, "the sale"));
  }
  for (const std::string& line : words.Lines()) c.out.Line(line);
  return 0;
}

}  // namespace

int SellCommand(CommandContext& c) {
  // A negative count (pieces returned) is a number, not an option.
  std::vector<std::string> words = c.words;
  std::vector<std::string> negative;
  for (std::string& w : words)
    if (w.size() > 1 && w[0] == '-' && (std::isdigit(static_cast<unsigned char>(w[1])) || w[1] == '$')) {
      negative.push_back(w);
      w = std::string(1, '\x01') + std::to_string(negative.size() - 1);
    }
  ParsedArguments args = ParseArguments(words, {{"dry-run"}});
  for (std::string& w : args.operands)
    if (!w.empty() && w[0] == '\x01') w = negative[std::stoul(w.substr(1))];
  if (args.help) {
    c.out.Write(SellHelp);
    return 0;
  }
  if (args.operands.size() != 2)
    throw UsageError(std::string(args.operands.size() < 2 ? "too few" : "too many") +
                     " arguments: tvkplaty sell [--dry-run] RECORD PIECES");
  const std::string record = RecordArguments({args.operands[0]}).front();
  if (record[0] == '.') return Refuse(c, ShownRecordPath(record) + ": a hidden file is no record");
  if (IsTempFile(RecordPath(record)))
    return Refuse(c, ShownRecordPath(record) + ": the temporary file of a change is no record");
  const std::optional<int32_t> pieces = PiecesFromWord(OneWord(args.operands[1]));
  if (!pieces)
    return Refuse(c, "\"" + ShownFileName(args.operands[1]) +
                         "\" is not a number of pieces: give a whole number (negative for pieces returned), as F4 "
                         "takes it");
  return args.Has("dry-run") ? DryRun(c, record, *pieces) : Sell(c, record, *pieces);
}
