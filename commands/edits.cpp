// The edit commands (commands/edits.h): the command line read, the values
// taken by the fields' rules, and the change carried out as a journalled
// rewrite of the record.
#include "commands/edits.h"

#include <ctime>
#include <string>
#include <vector>

#include "base/pending_error.h"
#include "commands/amounts.h"
#include "commands/arguments.h"
#include "commands/record_edit.h"
#include "commands/record_files.h"
#include "numbers/field_rules.h"
#include "journal/journalled_change.h"
#include "numbers/number_forms.h"
#include "records/record_layout.h"
#include "journal/recovery.h"
#include "records/rewrite.h"
#include "records/text_stream.h"

#define EDIT_COMMON_HELP                                                                 \
  "RECORD is a file name in DISKY/, given as NAME or DISKY/NAME. Names are\n"            \
  "taken as typed on the screens: converted to the PC code page (a letter it\n"           \
  "lacks becomes its base letter), at most 126 characters, not empty. A name\n"          \
  "must match one author of the record exactly.\n"                                        \
  "\n"                                                                                    \
  "The record is changed as a sale changes it: under the records lock, in one\n"         \
  "step that either happens or not, written in the record's standard forms with\n"       \
  "CR LF, and journalled with the values before and after (tvkplaty history\n"           \
  "shows it). A record that tvkplaty check reports an error for is not changed.\n"       \
  "What changed is printed; a warning says when the shares no longer sum to\n"           \
  "100 %.\n"                                                                              \
  "\n"                                                                                    \
  "Exit status: 0 changed (or nothing to change), 1 refused or failed (nothing\n"        \
  "was changed unless the message says so), 2 a command line it cannot follow.\n"        \
  "\n"                                                                                    \
  "Options:\n"                                                                            \
  "  --dry-run    show what would change and change nothing\n"

const char* const RenameSummary = "rename a record's product";
const char* const RenameAuthorSummary = "rename an author of a record";
const char* const SetPriceSummary = "set a record's price per piece";
const char* const AddAuthorSummary = "add an author with a share and balance 0";
const char* const RemoveAuthorSummary = "remove an author (a balance only --to another author)";
const char* const SetShareSummary = "set an author's share from now on";

const char* const RenameHelp =
    "Usage: tvkplaty rename [--dry-run] RECORD PRODUCT\n"
    "\n"
    "Renames the product of RECORD (the record's first line), for example\n"
    "\n"
    "  tvkplaty rename ATLAS 'Atlas, 2. vydani'\n"
    "\n" EDIT_COMMON_HELP "  -h, --help   show this help\n";

const char* const RenameAuthorHelp =
    "Usage: tvkplaty rename-author [--dry-run] RECORD OLD NEW\n"
    "\n"
    "Renames the author OLD of RECORD to NEW; the share and balance stay. NEW\n"
    "must not be the name of another author of the record. For example\n"
    "\n"
    "  tvkplaty rename-author ATLAS 'Jan Novak' 'Jan Novak ml.'\n"
    "\n" EDIT_COMMON_HELP "  -h, --help   show this help\n";

const char* const SetPriceHelp =
    "Usage: tvkplaty set-price [--dry-run] RECORD PRICE\n"
    "\n"
    "Sets the price per piece of RECORD in Kc: a whole number from 0 to 65535, as\n"
    "the price field of a new record takes it. Sales from now on use it; the\n"
    "balances stay. For example\n"
    "\n"
    "  tvkplaty set-price ATLAS 180\n"
    "\n" EDIT_COMMON_HELP "  -h, --help   show this help\n";

const char* const AddAuthorHelp =
    "Usage: tvkplaty add-author [--dry-run] RECORD NAME SHARE\n"
    "\n"
    "Adds the author NAME to RECORD, after the last one, with SHARE percent of\n"
    "every sale from now on and a balance of 0. SHARE is a number as the share\n"
    "field takes it (a point for decimals: 12.5). NAME must not be the name of an\n"
    "author the record has. For example\n"
    "\n"
    "  tvkplaty add-author ATLAS 'Eva Mala' 10\n"
    "\n" EDIT_COMMON_HELP "  -h, --help   show this help\n";

const char* const RemoveAuthorHelp =
    "Usage: tvkplaty remove-author [--dry-run] RECORD NAME [--to OTHER]\n"
    "\n"
    "Removes the author NAME from RECORD. An author whose balance is not 0 is\n"
    "removed only with --to OTHER, which names the author of the same record who\n"
    "receives the balance, so that no money disappears. The record's last author\n"
    "cannot be removed. For example\n"
    "\n"
    "  tvkplaty remove-author ATLAS 'Eva Mala' --to 'Jan Novak'\n"
    "\n" EDIT_COMMON_HELP
    "  --to OTHER   give the author's balance to OTHER\n"
    "  -h, --help   show this help\n";

const char* const SetShareHelp =
    "Usage: tvkplaty set-share [--dry-run] RECORD NAME SHARE\n"
    "\n"
    "Sets the share in percent of the author NAME of RECORD for every sale from\n"
    "now on; the balances stay. SHARE is a number as the share field takes it\n"
    "(a point for decimals: 33.333). For example\n"
    "\n"
    "  tvkplaty set-share ATLAS 'Jan Novak' 40\n"
    "\n" EDIT_COMMON_HELP "  -h, --help   show this help\n";

namespace {

// A refusal or failure: the command's message is printed and it ends with 1.
struct Refused {
  std::string message;
};

// The blanks the fields skip in front of a number word and after it.
bool Blank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The one word of a number argument; empty when there is none or more than one.
std::string OneWord(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && Blank(text[a])) ++a;
  while (b > a && Blank(text[b - 1])) --b;
  for (size_t i = a; i < b; ++i)
    if (Blank(text[i])) return {};
  return text.substr(a, b - a);
}

// A typed text shown back in a message: quoted, and without control
// characters (ShownFileName shows them as the screen's glyphs).
std::string Quoted(const std::string& utf8) { return "\"" + ShownFileName(utf8) + "\""; }

uint16_t PriceArgument(const std::string& text) {
  const std::optional<uint16_t> price = PriceFromWord(OneWord(text));
  if (!price)
    throw Refused{Quoted(text) + " is not a price: give a whole number from 0 to 65535, as the price field takes it"};
  return *price;
}

Real6 ShareArgument(const std::string& text) {
  const std::optional<Real6> share = ShareFromWord(OneWord(text));
  if (!share)
    throw Refused{Quoted(text) + " is not a share: give a number in percent, as the share field takes it (12.5)"};
  return *share;
}

// A name typed on the command line, in the code page.
std::string NameArgument(const std::string& text, const char* what) {
  const std::string name = Cp437FromTyped(text);
  if (name.find_first_not_of(' ') == std::string::npos) throw Refused{std::string("an empty ") + what + " is refused"};
  if (name.size() > TypedLineLimit)
    throw Refused{std::string("the ") + what + " has " + std::to_string(name.size()) +
                  " characters; a name is typed with at most " + std::to_string(TypedLineLimit)};
  return name;
}

// A DOS error number in words, for the messages of a failed change.
std::string ErrorWords(int code) {
  switch (code) {
    case 2: return "no such file";
    case 3: return "no such directory";
    case 4: return "too many open files";
    case 5: return "access denied";
    case 29: return "write fault (the disk failed)";
    case 30: return "read fault (the disk failed)";
    case 101: return "the disk is full";
    default: return "error " + std::to_string(code);
  }
}

std::string FailureText(const RecordError& e) {
  std::string where = e.path.empty() ? std::string("the records") : ShownFileName(e.path);
  return where + ": " + e.item + " failed: " + ErrorWords(e.code) + " (error " + std::to_string(e.code) + ")";
}

// The first error of a walk, as check reports it.
std::string WalkError(const std::string& name, const RecordWalk& walk) {
  for (const RecordFinding& f : walk.findings) {
    if (f.kind != RecordFinding::Kind::Error) continue;
    std::string text = ShownRecordPath(name);
    if (f.line > 0) text += " line " + std::to_string(f.line);
    return text + ": " + Utf8FromCp437(f.message);
  }
  return ShownRecordPath(name) + ": cannot be read";
}

// The pieces sold as the sale writes them: fixed with no decimals; a count
// that is not whole (made by hand) keeps its value with the decimals it needs.
std::string SoldText(const Real6& sold) {
  for (int decimals = 0; decimals <= 18; ++decimals) {
    const std::string text = FixedForm(sold.Value(), decimals);
    size_t a = text.find_first_not_of(' ');
    const std::optional<long double> x = ParseRealWord(std::string_view(text).substr(a));
    if (x && TryToReal6(*x) == sold) return text;
  }
  return ExponentForm(sold.Value());
}

class EditRun {
 public:
  EditRun(CommandContext& context, EditKind kind) : c_(context), command_(EditCommandName(kind)) {
    edit_.kind = kind;
  }

  int Run() {
    std::vector<OptionRule> rules{{"dry-run"}};
    if (edit_.kind == EditKind::RemoveAuthor) rules.push_back({"to", true});
    const ParsedArguments args = ParseArguments(c_.words, rules);
    if (args.help) {
      c_.out.Write(Help());
      return 0;
    }
    const size_t wanted = edit_.kind == EditKind::SetPrice || edit_.kind == EditKind::Rename ||
                                  edit_.kind == EditKind::RemoveAuthor
                              ? 2
                              : 3;
    if (args.operands.size() != wanted)
      throw UsageError(std::string(args.operands.size() < wanted ? "too few" : "too many") +
                       " arguments: " + Usage());
    record_ = RecordArguments({args.operands[0]}).front();  // in any case of its letters, as the screens
    dryRun_ = args.Has("dry-run");
    try {
      if (record_[0] == '.') throw Refused{ShownRecordPath(record_) + ": a hidden file is no record"};
      if (IsTempFile(RecordPath(record_)))
        throw Refused{ShownRecordPath(record_) + ": the temporary file of a change is no record"};
      TakeValues(args);
      return dryRun_ ? DryRun() : Change();
    } catch (const Refused& r) {
      CommandFailure(c_, command_, r.message);
      return 1;
    }
  }

 private:
  CommandContext& c_;
  const char* command_;
  Edit edit_;
  std::string record_;
  bool dryRun_ = false;
  JournalledChange* change_ = nullptr;  // the change under way, before its commit point

  const char* Help() const {
    switch (edit_.kind) {
      case EditKind::Rename: return RenameHelp;
      case EditKind::RenameAuthor: return RenameAuthorHelp;
      case EditKind::SetPrice: return SetPriceHelp;
      case EditKind::AddAuthor: return AddAuthorHelp;
      case EditKind::RemoveAuthor: return RemoveAuthorHelp;
      case EditKind::SetShare: return SetShareHelp;
    }
    return "";
  }

  std::string Usage() const {
    const std::string h = Help();
    return h.substr(7, h.find('\n') - 7);
  }

  void TakeValues(const ParsedArguments& args) {
    const std::vector<std::string>& v = args.operands;
    switch (edit_.kind) {
      case EditKind::Rename: edit_.newName = NameArgument(v[1], "product name"); break;
      case EditKind::RenameAuthor:
        edit_.name = NameArgument(v[1], "author's name");
        edit_.newName = NameArgument(v[2], "new name");
        break;
      case EditKind::SetPrice: edit_.price = PriceArgument(v[1]); break;
      case EditKind::AddAuthor:
        edit_.name = NameArgument(v[1], "author's name");
        edit_.share = ShareArgument(v[2]);
        break;
      case EditKind::RemoveAuthor:
        edit_.name = NameArgument(v[1], "author's name");
        if (auto to = args.Value("to")) edit_.to = NameArgument(*to, "name after --to");
        break;
      case EditKind::SetShare:
        edit_.name = NameArgument(v[1], "author's name");
        edit_.share = ShareArgument(v[2]);
        break;
    }
  }

  // One walk of the record, planning the edit; refused when the record does
  // not read cleanly or the edit cannot be made.
  EditPlan Planned() {
    EditPlanner planner(edit_);
    RecordWalk walk = WalkRecordFile(
        record_, [&](const RecordHeader& h) { planner.Header(h); }, [&](const RecordAuthor& a) { planner.Author(a); });
    if (!walk.readable)
      throw Refused{WalkError(record_, walk) + "; the record is not changed while it does not read cleanly (run "
                                               "tvkplaty check)"};
    EditPlan plan = planner.Plan();
    if (plan.Refused()) throw Refused{ShownRecordPath(record_) + ": " + plan.refusal + "; nothing was changed"};
    return plan;
  }

  void Report(const EditPlan& plan) {
    const std::string where = ShownRecordPath(record_) + ": ";
    if (plan.unchanged) {
      c_.out.Line(where + "nothing to change, the record already holds that");
      return;
    }
    for (const std::string& line : plan.ChangeLines()) c_.out.Line(where + line);
    if (plan.SharesOff())
      c_.err.Line(c_.program + " " + command_ + ": warning: the shares of " + ShownRecordPath(record_) +
                  (dryRun_ ? " would" : " now") + " sum to " + ShareSumText(plan.shareSumAfter) + " %, not 100 %");
  }

  int DryRun() {
    RecordsReadLock lock;
    std::string why;
    if (!lock.Take(why)) throw Refused{why};
    const std::string unsettled = UnsettledOperationWarning();
    if (!unsettled.empty()) c_.err.Line(c_.program + " " + command_ + ": warning: " + unsettled);
    const EditPlan plan = Planned();
    if (!plan.unchanged && HasReadOnlyMark(RecordPath(record_).c_str()))
      throw Refused{ShownRecordPath(record_) + ": the record is marked read-only, so the change would be refused"};
    Report(plan);
    if (!plan.unchanged) c_.out.Line("(dry run: nothing was changed)");
    return 0;
  }

  // A refusal or failure before the commit point: the change's marker and
  // the TempFile go, then the lock; everything is as it was.
  [[noreturn]] void Abandoned(std::string message) {
    if (change_ != nullptr) change_->Abandon();
    AbandonRecordRewrite();
    throw Refused{std::move(message)};
  }
  [[noreturn]] void Before(const RecordError& e) { Abandoned(FailureText(e) + "; nothing was changed"); }

  int Change() {
    TextStream record;
    record.Bind(RecordPath(record_));
    if (RecordError e = BeginRecordRewrite(record)) {
      if (e.item == "read-only mark")
        throw Refused{ShownRecordPath(record_) + ": the record is marked read-only; nothing was changed"};
      if (e.item == "lock")
        throw Refused{"another program is changing the records and did not finish within 3 seconds; nothing was "
                      "changed, try again"};
      if (e.code == 2 || e.code == 3) throw Refused{ShownRecordPath(record_) + ": no such record"};
      throw Refused{FailureText(e) + "; nothing was changed"};
    }
    const std::time_t now = std::time(nullptr);
    RecoveryReport recovery;
    if (JournalError e = SettleInterrupted(now, recovery)) {
      AbandonRecordRewrite();
      c_.err.Write(RecoveryFailureAdvice(e));
      return 1;
    }
    c_.out.Write(RecoveryMessage(recovery));

    const EditPlan plan = [&] {
      try {
        return Planned();
      } catch (const Refused& r) {
        Abandoned(r.message);
      }
    }();
    if (plan.unchanged) {
      AbandonRecordRewrite();
      Report(plan);
      return 0;
    }

    JournalledChange change;
    change_ = &change;
    if (JournalError e = change.Begin("edit", record_, now, false)) Before(e);
    for (const JournalField& f : plan.JournalFields())
      if (JournalError e = change.Field(f.key, f.value)) Before(e);
    TextStream temp;
    if (RecordError e = CreateTempFile(temp)) Before(e);
    WriteEdited(plan, temp, change);
    if (RecordError e = FinishTempFile(record, temp)) Before(e);
    if (JournalError e = change.Prepare(TempFilePath)) Before(e);

    change_ = nullptr;  // the marker is in place: from here on it is settled, never abandoned

    // The commit point: the TempFile takes the record's place; the rest
    // follows, and the lock is released.
    if (CommitFailure f = change.Commit()) {
      switch (f.state) {
        case StepState::NotMade: throw Refused{FailureText(f.error) + "; nothing was changed"};
        case StepState::Made:
          Report(plan);
          throw Refused{FailureText(f.error) + "; the change was made" +
                        (f.completed ? std::string()
                                     : std::string(", and the next tvkplaty that changes records completes its "
                                                   "journal entry"))};
        case StepState::Undecided:
          throw Refused{FailureText(f.error) +
                        "; it is not known yet whether the change happened: the next tvkplaty that changes records "
                        "decides it (tvkplaty history then shows it); do not make the change again before"};
      }
    }
    Report(plan);
    return 0;
  }

  // The second walk: the record's new content to the TempFile and the
  // journal's author lines, author by author.
  void WriteEdited(const EditPlan& plan, TextStream& temp, JournalledChange& change) {
    RecordError failure;
    auto check = [&](const char* item) {
      if (!failure && ErrorPending()) failure = {TakeError(), TempFilePath, 0, item};
    };
    size_t i = 0;
    bool same = true;
    RecordWalk walk = WalkRecordFile(
        record_,
        [&](const RecordHeader& h) {
          same = h.name == plan.productBefore && h.priceWhole == plan.priceBefore && h.sold == plan.sold;
          WriteNameText(temp, plan.productAfter);
          WriteWholeText(temp, plan.priceAfter);
          WriteNameText(temp, SoldText(plan.sold));
          check("write");
        },
        [&](const RecordAuthor& a) {
          if (failure) return;
          if (i == plan.target && a.name != plan.edit.name) same = false;
          if (std::optional<EditedAuthor> edited = plan.Author(i, a)) WriteAuthor(temp, *edited);
          check("write");
          if (JournalError e = change.Author(plan.JournalLine(i, a))) failure = e;
          ++i;
        });
    if (!walk.readable || !same || i != plan.authorsBefore)
      Abandoned(ShownRecordPath(record_) + ": the record changed while it was being edited; nothing was changed");
    if (std::optional<EditedAuthor> added = plan.AddedAuthor()) {
      WriteAuthor(temp, *added);
      check("write");
      if (!failure)
        if (JournalError e = change.Author(plan.AddedJournalLine())) failure = e;
    }
    if (failure) Before(failure);
  }

  static void WriteAuthor(TextStream& temp, const EditedAuthor& a) {
    WriteSeparator(temp);
    WriteNameText(temp, a.name);
    WriteExponentText(temp, a.share.Value());
    WriteExponentText(temp, a.balance.Value());
  }
};

}  // namespace

int RenameCommand(CommandContext& context) { return EditRun(context, EditKind::Rename).Run(); }
int RenameAuthorCommand(CommandContext& context) { return EditRun(context, EditKind::RenameAuthor).Run(); }
int SetPriceCommand(CommandContext& context) { return EditRun(context, EditKind::SetPrice).Run(); }
int AddAuthorCommand(CommandContext& context) { return EditRun(context, EditKind::AddAuthor).Run(); }
int RemoveAuthorCommand(CommandContext& context) { return EditRun(context, EditKind::RemoveAuthor).Run(); }
int SetShareCommand(CommandContext& context) { return EditRun(context, EditKind::SetShare).Run(); }
