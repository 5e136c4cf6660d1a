// The edit commands (commands/edits.h): the command line read, the values
// taken by the fields' rules, and the change carried out as a journalled
// rewrite of the record.
#include "commands/edits.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/pending_error.h"
#include "commands/amounts.h"
#include "commands/arguments.h"
#include "commands/change_words.h"
#include "commands/record_edit.h"
#include "commands/record_files.h"
#include "files/file_calls.h"
#include "files/file_io.h"
#include "base/worker.h"
#include "records/author_batch.h"
#include "records/content_digest.h"
#include "numbers/field_rules.h"
#include "journal/journalled_change.h"
#include "numbers/number_forms.h"
#include "records/record_layout.h"
#include "journal/recovery.h"
#include "records/rewrite.h"
#include "records/text_stream.h"

// The parts of the edits' help texts; each command's text has those that
// apply to it.
#define EDIT_RECORD_HELP "RECORD is a file name in DISKY/, given as NAME or DISKY/NAME.\n"

#define EDIT_NAMES_HELP                                                                  \
  "Names are taken as typed on the screens: converted to the PC code page (a\n"          \
  "letter it lacks becomes its base letter), at most 126 characters, not empty.\n"

#define EDIT_FINDS_HELP                                                                  \
  "An author's name finds one author of the record without regard to the case\n"       \
  "of letters and to their marks, a name as it is written first.\n"

#define EDIT_CHANGE_HELP                                                                 \
  "\n"                                                                                   \
  "The record is changed as a sale changes it: the read-only mark of the record\n"      \
  "and of DISKY/ honoured, under the records lock, in one step that either\n"            \
  "happens or not, written in the record's standard forms with CR LF, and\n"            \
  "journalled with the values before and after (tvkplaty history shows it). A\n"        \
  "record that tvkplaty check reports an error for is not changed. What changed\n"      \
  "is printed.\n"

#define EDIT_SHARES_HELP "A warning says when the shares no longer sum to 100 %.\n"

#define EDIT_END_HELP                                                                    \
  "\n"                                                                                   \
  "Exit status: 0 changed (or nothing to change), 1 refused or failed (nothing\n"        \
  "was changed unless the message says so), 2 a command line it cannot follow.\n"        \
  "\n"                                                                                   \
  "Options:\n"                                                                           \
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
    "\n" EDIT_RECORD_HELP
    "PRODUCT is taken as typed on the screens: converted to the PC code page (a\n"
    "letter it lacks becomes its base letter), at most 126 characters, not empty.\n"
    EDIT_CHANGE_HELP EDIT_END_HELP "  -h, --help   show this help\n";

const char* const RenameAuthorHelp =
    "Usage: tvkplaty rename-author [--dry-run] RECORD OLD NEW\n"
    "\n"
    "Renames the author OLD of RECORD to NEW; the share and balance stay. NEW\n"
    "must not be the name of another author of the record. For example\n"
    "\n"
    "  tvkplaty rename-author ATLAS 'Jan Novak' 'Jan Novak ml.'\n"
    "\n" EDIT_RECORD_HELP EDIT_NAMES_HELP EDIT_FINDS_HELP EDIT_CHANGE_HELP EDIT_END_HELP "  -h, --help   show this help\n";

const char* const SetPriceHelp =
    "Usage: tvkplaty set-price [--dry-run] RECORD PRICE\n"
    "\n"
    "Sets the price per piece of RECORD in Kc: a whole number from 0 to 65535, as\n"
    "the price field of a new record takes it. Sales from now on use it; the\n"
    "balances stay. For example\n"
    "\n"
    "  tvkplaty set-price ATLAS 180\n"
    "\n" EDIT_RECORD_HELP EDIT_CHANGE_HELP EDIT_END_HELP "  -h, --help   show this help\n";

const char* const AddAuthorHelp =
    "Usage: tvkplaty add-author [--dry-run] RECORD NAME SHARE\n"
    "\n"
    "Adds the author NAME to RECORD, after the last one, with SHARE percent of\n"
    "every sale from now on and a balance of 0. SHARE is a number as the share\n"
    "field takes it (a point for decimals: 12.5). NAME must not be the name of an\n"
    "author the record has. For example\n"
    "\n"
    "  tvkplaty add-author ATLAS 'Eva Mala' 10\n"
    "\n" EDIT_RECORD_HELP EDIT_NAMES_HELP EDIT_CHANGE_HELP EDIT_SHARES_HELP EDIT_END_HELP
    "  -h, --help   show this help\n";

const char* const RemoveAuthorHelp =
    "Usage: tvkplaty remove-author [--dry-run] RECORD NAME [--to OTHER]\n"
    "\n"
    "Removes the author NAME from RECORD. An author whose balance is not 0 is\n"
    "removed only with --to OTHER, which names the author of the same record who\n"
    "receives the balance, so that no money disappears. The record's last author\n"
    "cannot be removed. For example\n"
    "\n"
    "  tvkplaty remove-author ATLAS 'Eva Mala' --to 'Jan Novak'\n"
    "\n" EDIT_RECORD_HELP EDIT_NAMES_HELP EDIT_FINDS_HELP EDIT_CHANGE_HELP EDIT_SHARES_HELP EDIT_END_HELP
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
    "\n" EDIT_RECORD_HELP EDIT_NAMES_HELP EDIT_FINDS_HELP EDIT_CHANGE_HELP EDIT_SHARES_HELP EDIT_END_HELP
    "  -h, --help   show this help\n";

namespace {

// The error the writes to the TempFile left pending, as the edit's failure.
RecordError TempWriteFailure() { return {TakeError(), TempFilePath, 0, "write"}; }

// A typed text shown back in a message: quoted, and without control
// characters (ShownFileName shows them as the screen's glyphs).
std::string Quoted(const std::string& utf8) { return "\"" + ShownFileName(utf8) + "\""; }

// What an operand after RECORD gives the edit.
enum class Operand { Product, Author, NewName, Price, Share };

// A name typed on the command line, in the code page.
Refusal NameArgument(const std::string& text, const char* what, std::string& into) {
  into = Cp437FromTyped(text);
  if (into.find_first_not_of(' ') == std::string::npos) return {std::string("an empty ") + what + " is refused"};
  if (into.size() > TypedLineLimit)
    return {std::string("the ") + what + " has " + std::to_string(into.size()) +
            " characters; a name is typed with at most " + std::to_string(TypedLineLimit)};
  return {};
}

// Takes one operand into the edit; a refusal when the fields' rules refuse it.
Refusal Take(Operand operand, const std::string& text, Edit& edit) {
  switch (operand) {
    case Operand::Product: return NameArgument(text, "product name", edit.newName);
    case Operand::Author: return NameArgument(text, "author's name", edit.name);
    case Operand::NewName: return NameArgument(text, "new name", edit.newName);
    case Operand::Price: {
      const std::optional<uint16_t> price = PriceFromWord(OneWord(text));
      if (!price)
        return {Quoted(text) + " is not a price: give a whole number from 0 to 65535, as the price field takes it"};
      edit.price = *price;
      return {};
    }
    case Operand::Share: {
      const std::optional<Real6> share = ShareFromWord(OneWord(text));
      if (!share)
        return {Quoted(text) + " is not a share: give a number in percent, as the share field takes it (12.5)"};
      edit.share = *share;
      return {};
    }
  }
  return {};
}

// The edit commands, one row each: what the operands after RECORD are, and
// whether the balance of the author removed can go to another (--to OTHER).
struct EditForm {
  EditKind kind;
  const char* summary;
  const char* help;
  std::vector<Operand> operands;
  bool to = false;
};

const EditForm EditForms[] = {
    {EditKind::Rename, RenameSummary, RenameHelp, {Operand::Product}},
    {EditKind::RenameAuthor, RenameAuthorSummary, RenameAuthorHelp, {Operand::Author, Operand::NewName}},
    {EditKind::SetPrice, SetPriceSummary, SetPriceHelp, {Operand::Price}},
    {EditKind::AddAuthor, AddAuthorSummary, AddAuthorHelp, {Operand::Author, Operand::Share}},
    {EditKind::RemoveAuthor, RemoveAuthorSummary, RemoveAuthorHelp, {Operand::Author}, true},
    {EditKind::SetShare, SetShareSummary, SetShareHelp, {Operand::Author, Operand::Share}},
};

const EditForm& FormNamed(std::string_view name) {
  for (const EditForm& form : EditForms)
    if (name == EditCommandName(form.kind)) return form;
  return EditForms[0];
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
  // The fewest decimals win whose text reads back as the same stored value. 12 is done with none;
  // 12.5 becomes a whole number at first, which does not compare equal, and then "12.5" matches.
  for (int decimals = 0; decimals <= 18; ++decimals) {
    const std::string text = FixedForm(sold.Value(), decimals);
    // Spaces in front are skipped for the parser only; if there are any, they stay in the returned
    // text.
    size_t a = text.find_first_not_of(' ');
    const std::optional<long double> x = ParseRealWord(std::string_view(text).substr(a));
    if (x && TryToReal6(*x) == sold) return text;
  }
  // For a value that 18 decimals do not bring back exactly, the form with an exponent is written.
  return ExponentForm(sold.Value());
}

class EditRun {
 public:
  EditRun(CommandContext& context, const EditForm& form)
      : c_(context), form_(form), command_(EditCommandName(form.kind)) {
    edit_.kind = form.kind;
  }

  // The command line read: the record (its file name, as RecordArguments
  // gives it) and the values, each by the fields' rules; a refusal names what
  // is refused.
  Refusal Read(const std::string& record, const ParsedArguments& args) {
    const std::vector<std::string>& v = args.operands;
    record_ = record;
    dryRun_ = args.Has("dry-run");
    if (record_[0] == '.') return {ShownRecordPath(record_) + ": a hidden file is no record"};
    if (IsTempFile(RecordPath(record_))) return {ShownRecordPath(record_) + ": the temporary file of a change is no record"};
    for (size_t i = 0; i < form_.operands.size(); ++i)
      if (Refusal r = Take(form_.operands[i], v[i + 1], edit_)) return r;
    if (form_.to)
      if (auto to = args.Value("to")) return NameArgument(*to, "name after --to", edit_.to.emplace());
    return {};
  }

  bool DryRunAsked() const { return dryRun_; }

  // The lock, taken as the rewrite of the record begins: the read-only mark
  // first.
  Refusal Begin() {
    // Nothing is created in a directory that may not be written, the lock
    // file included.
    if (Refusal r = RecordsDirectoryReadOnly()) return {r.message + "; nothing was changed"};
    record_stream_.Bind(RecordPath(record_));
    if (RecordError e = BeginRecordRewrite(record_stream_)) return {LockFailureText(e, ShownRecordPath(record_))};
    return {};
  }

  int DryRun() { return Ended(Previewed()); }
  int Change() { return Ended(Changed()); }

 private:
  CommandContext& c_;
  const EditForm& form_;
  const char* command_;
  Edit edit_;
  std::string record_;
  bool dryRun_ = false;
  TextStream record_stream_;            // the record, bound as its rewrite begins
  // Set from the making of the change until Prepare has succeeded. Abandoned uses it to decide
  // whether there is a marker to take back; past that point the pointer must be null.
  JournalledChange* change_ = nullptr;  // the change under way, before its commit point

  int Ended(const Refusal& r) {
    if (!r) return 0;
    CommandFailure(c_, command_, r.message);
    return 1;
  }

  // One walk of the record, planning the edit; refused when the record does
  // not read cleanly or the edit cannot be made.
  Refusal Planned(EditPlan& plan, EditPlanner::Nearest nearest = EditPlanner::Nearest::Later) {
    EditPlanner planner(edit_, nearest);
    RecordWalk walk = WalkRecordFile(
        record_, [&](const RecordHeader& h) { planner.Header(h); }, [&](const RecordAuthor& a) { planner.Author(a); });
    return Judged(walk, planner, plan);
  }

  // The plan at the end of a walk, or why the edit is refused.
  Refusal Judged(const RecordWalk& walk, EditPlanner& planner, EditPlan& plan) {
    if (!walk.readable)
      return {WalkError(record_, walk) +
              "; the record is not changed while it does not read cleanly (run tvkplaty check)"};
    plan = planner.Plan();
    // A name that matched no author: the record walked again for the names
    // nearest to it.
    if (plan.nearestWanted) return Planned(plan, EditPlanner::Nearest::Listed);
    if (plan.Refused()) return {ShownRecordPath(record_) + ": " + plan.refusal + "; nothing was changed"};
    return {};
  }

  void Report(const EditPlan& plan) {
    const std::string where = ShownRecordPath(record_) + ": ";
    if (plan.unchanged) {
      c_.out.Line(where + "nothing to change, the record already holds that");
      return;
    }
    for (const std::string& line : plan.ChangeLines()) c_.out.Line(where + line);
    if (plan.SharesOff())
      CommandWarning(c_, "the shares of " + ShownRecordPath(record_) + (dryRun_ ? " would" : " now") + " sum to " +
                             ShareSumText(plan.shareSumAfter) + " %, not 100 %");
  }

  Refusal Previewed() {
    EditPlan plan;
    if (Refusal r = Planned(plan)) return r;
    if (!plan.unchanged) {
      if (Refusal r = RecordsDirectoryReadOnly()) return {r.message + ", so the change would be refused"};
      if (HasReadOnlyMark(RecordPath(record_).c_str()))
        return {ShownRecordPath(record_) + ": the record is marked read-only, so the change would be refused"};
    }
    Report(plan);
    if (!plan.unchanged) c_.out.Line("(dry run: nothing was changed)");
    return {};
  }

  // A refusal or failure before the commit point: the change's marker and
  // the TempFile go, then the lock; everything is as it was.
  Refusal Abandoned(std::string message) {
    if (change_ != nullptr) change_->Abandon();
    change_ = nullptr;
    AbandonRecordRewrite();
    return {std::move(message)};
  }
  Refusal Before(const RecordError& e) { return Abandoned(FailureText(e) + "; nothing was changed"); }

  // Under the lock, an interrupted operation settled: the change. The record
  // is read once: as it is read, the edit is planned and the new content
  // written to the TempFile, the digests of both taken from the bytes as
  // they go. A refusal known only at the end drops the TempFile; the entry
  // is begun only for an edit that is made.
  Refusal Changed() {
    const std::time_t now = std::time(nullptr);
    EditPlan plan;
    // A TempFile left in place (for a person to look at, by a recovery)
    // stays when the edit is refused: the edit is planned before it is
    // replaced.
    if (struct stat st; !LstatPath(TempFilePath, st)) {
      if (Refusal r = Planned(plan)) return Abandoned(r.message);
      if (plan.unchanged) return Unchanged(plan);
    }
    TextStream temp;
    ContentDigest before, after;
    if (RecordError e = CreateTempFile(temp)) {
      // A refusal (or nothing to change) is said before a failure to write.
      if (Refusal r = Planned(plan)) return Abandoned(r.message);
      if (plan.unchanged) return Unchanged(plan);
      return Before(e);
    }
    temp.DigestInto(&after);
    Written written;
    if (Refusal r = Pass(temp, before, plan, nullptr, written)) return r;
    if (plan.unchanged) {
      temp.Reset();
      return Unchanged(plan);
    }
    if (written.target != plan.target || written.receiver != plan.receiver ||
        (written.receiverAfter && !(*written.receiverAfter == plan.receiverAfter)) ||
        (written.patchAt >= 0 && !SameLength(plan.receiverBefore.balance, plan.receiverAfter))) {
      // The author meant is a later one than the first the name matched (an
      // exact match wins), or a balance to be put in its place would not
      // fit there: the record is written again, knowing it.
      temp.Reset();
      if (RecordError e = CreateTempFile(temp)) return Before(e);
      before = after = ContentDigest{};
      temp.DigestInto(&after);
      EditPlan again;
      if (Refusal r = Pass(temp, before, again, &plan, written)) return r;
    }
    if (std::optional<EditedAuthor> added = plan.AddedAuthor()) {
      if (RecordError e = WriteAuthor(temp, *added)) return Before(e);
    }
    if (written.patchAt >= 0)
      if (RecordError e = Patched(temp, written.patchAt, plan.receiverAfter, after)) return Before(e);

    JournalledChange change;
    change_ = &change;
    if (JournalError e = change.Begin("edit", record_, now, false)) return Before(e);
    // The digests go on in the change's, from the bytes read and written so far.
    change.DigestStreams(record_stream_, temp);
    *record_stream_.Digest() = before;
    *temp.Digest() = after;
    for (const std::vector<JournalField>& fields : {plan.JournalFields(), plan.ShapeFields()})
      for (const JournalField& f : fields)
        if (JournalError e = change.Field(f.key, f.value)) return Before(e);
    for (const auto& [i, line] : plan.TouchedLines())
      if (JournalError e = change.Author(line)) return Before(e);
    if (RecordError e = FinishTempFile(record_stream_, temp)) return Before(e);
    if (JournalError e = change.Prepare(TempFilePath)) return Before(e);

    change_ = nullptr;  // the marker is in place: from here on it is settled, never abandoned

    // The commit point: the TempFile takes the record's place; the rest
    // follows, and the lock is released.
    if (CommitFailure f = change.Commit()) {
      if (f.state == StepState::Made) Report(plan);
      return {CommitFailureText(f, "the change")};
    }
    Report(plan);
    return {};
  }

  Refusal Unchanged(const EditPlan& plan) {
    AbandonRecordRewrite();
    Report(plan);
    return {};
  }

  // What a walk wrote for the authors the edit touches.
  struct Written {
    size_t target = EditPlan::None, receiver = EditPlan::None;
    std::optional<Real6> receiverAfter;  // the receiver's balance, when written after the author removed
    int64_t patchAt = -1;  // else where the receiver's balance line begins in the TempFile
  };

  // An author as the walk hands it on (the name before it in the batch,
  // records/author_batch.h).
  struct Figures {
    Real6 share, balance;
  };
  static constexpr size_t GatheredBytes = 8 * 1024;

  // The authors planned and written on the writer's thread, as the walk
  // hands them on: what the planner has found so far decides which authors
  // the edit touches (with fixed, those of a plan made before). A failure to
  // write stops the writing, not the planning, so that a refusal the whole
  // record shows is still told first.
  struct Placing {
    EditPlanner& planner;
    const EditPlan* fixed;
    Written& written;
    EditPlan sofar;  // the authors touched as known so far
    Real6 moved;     // the balance of the author removed, once met
    bool removedMet = false;
    size_t next = 0;
    RecordError failure;  // the first failure to write
  };

  // One walk of the record: planned into plan, and its new content written
  // to temp (the added author aside), author by author. The balance of an
  // author who receives one, met before the author removed, is written as
  // it was and its place kept, to be put right at the end (Patched). A
  // refusal drops the TempFile.
  Refusal Pass(TextStream& temp, ContentDigest& digest, EditPlan& plan, const EditPlan* fixed, Written& written) {
    EditPlanner planner(edit_, EditPlanner::Nearest::Later);
    written = {};
    Placing placing{planner, fixed, written, {}, {}, false, 0, {}};
    // The planner, placing and temp are the writer's thread's from the first
    // batch handed on to Finish; the walk only reads and hands on.
    Worker writer([&](std::string_view batch) -> Failure {
      Place(temp, batch, placing);
      return {};
    });
    Failure handedOn;  // the thread's own failure (WorkerException)
    // The authors are gathered a few kilobytes at a time before they go into
    // the batch: the batch's room is what the thread has just read, and
    // written an author at a time each of its cache lines would first be
    // taken back from the other processor, one small store after another
    // (as much time as the rest of the walk when the two are far apart); a
    // block copied at once is not held up so.
    std::string gathered;
    gathered.reserve(GatheredBytes + 512);
    auto handOn = [&] {
      writer.Batch().append(gathered);
      gathered.clear();
      if (writer.Full()) handedOn = writer.HandOn();
    };
    RecordWalk walk = WalkRecordFile(
        record_,
        [&](const RecordHeader& h) {
          planner.Header(h);
          const EditPlan& p = fixed != nullptr ? *fixed : planner.SoFar();
          WriteNameText(temp, p.productAfter);
          WriteWholeText(temp, p.priceAfter);
          WriteNameText(temp, SoldText(p.sold));
          if (ErrorPending()) placing.failure = TempWriteFailure();
          placing.sofar = p;
        },
        [&](const RecordAuthor& a) {
          if (handedOn) return;
          AddAuthor(gathered, a.name, Figures{a.share, a.balance});
          if (gathered.size() >= GatheredBytes) handOn();
        },
        DigestKind::Xxh3x128, &digest);
    if (!handedOn) handOn();
    if (!handedOn) handedOn = writer.Finish();
    auto dropped = [&](const std::string& message) {
      temp.Reset();
      return Abandoned(message);
    };
    // The planner missed the authors of the batches the thread did not make.
    if (handedOn) {
      temp.Reset();
      return Before(handedOn);
    }
    if (Refusal r = Judged(walk, planner, plan)) return dropped(r.message);
    if (walk.digest.empty())
      return dropped(ShownRecordPath(record_) + ": cannot be read to its end; nothing was changed");
    if (fixed != nullptr && (plan.target != fixed->target || plan.receiver != fixed->receiver))
      return dropped(ShownRecordPath(record_) + ": the record changed while it was being edited; nothing was changed");
    if (placing.failure) {
      temp.Reset();
      return Before(placing.failure);
    }
    return {};
  }

  // The authors of a batch planned and written to temp, on the writer's
  // thread.
  void Place(TextStream& temp, std::string_view batch, Placing& p) {
    const EditPlan* fixed = p.fixed;
    EditPlan& sofar = p.sofar;
    Written& written = p.written;
    Figures f;
    while (!batch.empty()) {
      const std::string_view name = TakeAuthor(batch, f);
      p.planner.Author(name, f.share, f.balance);
      const size_t at = p.next++;
      if (fixed == nullptr) {
        if (sofar.target == EditPlan::None) sofar.target = p.planner.FirstNamed();
        if (sofar.receiver == EditPlan::None) sofar.receiver = p.planner.FirstTo();
      }
      if (at == sofar.target) {
        written.target = at;
        p.moved = f.balance;
        p.removedMet = true;
      }
      if (p.failure) continue;
      if (at != sofar.target && at != sofar.receiver) {
        // An author the edit does not touch is written as it is.
        WriteBlock(temp, name, f.share, f.balance);
        continue;
      }
      std::optional<EditedAuthor> edited =
          sofar.Author(at, RecordAuthor{std::string(name), name.size(), f.share, f.balance});
      if (!edited) continue;
      Real6 balance = edited->balance;
      bool placeKept = false;
      if (at == sofar.receiver) {
        written.receiver = at;
        if (fixed != nullptr) {
          written.receiverAfter = balance;
        } else if (p.removedMet) {
          balance = TryToReal6(f.balance.Value() + p.moved.Value()).value_or(f.balance);
          written.receiverAfter = balance;
        } else {
          placeKept = true;  // its balance put right at the end
        }
      }
      if (RecordError e = WriteBlock(temp, edited->name, edited->share, balance, placeKept ? &written.patchAt : nullptr))
        p.failure = e;
    }
    if (!p.failure && ErrorPending()) p.failure = TempWriteFailure();
  }

  // An author's block written to temp; with patchAt, where its balance
  // stands is kept there (PlaceOfNext).
  RecordError WriteBlock(TextStream& temp, std::string_view name, const Real6& share, const Real6& balance,
                         int64_t* patchAt = nullptr) {
    char shareText[FormBufferSize], balanceText[FormBufferSize];
    WriteSeparator(temp);
    WriteNameText(temp, name);
    WriteLine(temp, std::string_view(shareText, shareForms_.ExponentChars(share, shareText)));
    if (patchAt != nullptr)
      if (RecordError e = PlaceOfNext(temp, *patchAt)) return e;
    WriteLine(temp, std::string_view(balanceText, ExponentChars(balance, balanceText)));
    return {};
  }

  // Where the next byte written to temp will stand: its bytes so far
  // written out, the digest of them taken; the digest of the bytes after
  // them is Patched's to take.
  static RecordError PlaceOfNext(TextStream& temp, int64_t& at) {
    temp.Flush();
    if (ErrorPending()) return TempWriteFailure();
    struct stat st;
    if (Failure e = StatOpenFile(temp.Descriptor(), st, TempFilePath, "write")) return e;
    at = st.st_size;
    temp.DigestInto(nullptr);
    return {};
  }

  // Whether two balances' forms have as many characters (the exponent form
  // has one length, sign or blank first).
  static bool SameLength(const Real6& a, const Real6& b) {
    char x[FormBufferSize], y[FormBufferSize];
    return ExponentChars(a, x) == ExponentChars(b, y);
  }

  // The receiver's balance put in its place at `at`, in the same number of
  // characters (SameLength); the bytes from there to the end then go into
  // the digest.
  static RecordError Patched(TextStream& temp, int64_t at, const Real6& balance, ContentDigest& digest) {
    temp.Flush();
    if (ErrorPending()) return TempWriteFailure();
    const int fd = temp.Descriptor();
    char text[FormBufferSize];
    const size_t n = ExponentChars(balance, text);
    size_t done = 0;
    while (done < n) {
      const ssize_t w =
          Retried([&] { return static_cast<int>(::pwrite(fd, text + done, n - done, static_cast<off_t>(at) + static_cast<off_t>(done))); });
      if (w < 0) return {ErrorNumberFor(errno), TempFilePath, 0, "write"};
      done += static_cast<size_t>(w);
    }
    // Read back (from memory, as a rule: the bytes were just written).
    int in = -1;
    if (Failure e = OpenFile(TempFilePath, O_RDONLY | O_CLOEXEC, in)) return e;
    std::string block(1 << 16, '\0');
    for (int64_t offset = at;;) {
      size_t got = 0;
      if (Failure e = ReadAt(in, block.data(), block.size(), offset, got, TempFilePath)) {
        (void)CloseFile(in);
        return e;
      }
      if (got == 0) break;
      digest.Add(std::string_view(block.data(), got));
      offset += static_cast<int64_t>(got);
    }
    if (Failure e = CloseFile(in, TempFilePath)) return e;
    temp.DigestInto(&digest);
    return {};
  }

  // The author added, written after the walk.
  RecordError WriteAuthor(TextStream& temp, const EditedAuthor& a) {
    WriteBlock(temp, a.name, a.share, a.balance);
    if (ErrorPending()) return TempWriteFailure();
    return {};
  }
  ShareMemo shareForms_;  // the shares' forms made once (a record holds few shares)
};

// An edit's command line: RECORD and the operands of its form, then a dry run
// (which only reads) or the change (under the rewrite's lock).
CommandStart StartEdit(CommandContext& context, const ParsedArguments& args) {
  const EditForm& form = FormNamed(context.command);
  const size_t wanted = 1 + form.operands.size();
  if (args.operands.size() != wanted) {
    const std::string help = form.help;
    return CommandStart::Misused({std::string(args.operands.size() < wanted ? "too few" : "too many") +
                                  " arguments: " + help.substr(7, help.find('\n') - 7)});
  }
  // The record in any case of its letters, as the screens take it.
  std::vector<std::string> record;
  if (UsageFault fault = RecordArguments({args.operands[0]}, record)) return CommandStart::Misused(fault);
  auto run = std::make_shared<EditRun>(context, form);
  if (Refusal r = run->Read(record.front(), args)) {
    CommandFailure(context, context.command, r.message);
    return CommandStart::Done(1);
  }
  if (run->DryRunAsked()) return CommandStart::Work([run] { return run->DryRun(); }, Needs::ReadsAndWarns);
  CommandStart start = CommandStart::Work([run] { return run->Change(); });
  start.lock = [run] { return run->Begin(); };
  return start;
}

std::vector<OptionRule> EditOptions(const EditForm& form) {
  std::vector<OptionRule> rules{{"dry-run"}};
  if (form.to) rules.push_back({"to", true});
  return rules;
}

CommandEntry EditCommand(EditKind kind) {
  const EditForm& form = FormNamed(EditCommandName(kind));
  return {EditCommandName(kind), form.summary, form.help, EditOptions(form), Needs::RewritesRecord, StartEdit};
}

}  // namespace

const CommandEntry RenameCommand = EditCommand(EditKind::Rename);
const CommandEntry RenameAuthorCommand = EditCommand(EditKind::RenameAuthor);
const CommandEntry SetPriceCommand = EditCommand(EditKind::SetPrice);
const CommandEntry AddAuthorCommand = EditCommand(EditKind::AddAuthor);
const CommandEntry RemoveAuthorCommand = EditCommand(EditKind::RemoveAuthor);
const CommandEntry SetShareCommand = EditCommand(EditKind::SetShare);
