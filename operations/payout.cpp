// F7 in the record view: the payout statement and the balance reset.
//
// One reading of the record writes two files at once: the statement print.txt
// for printing, and the record's new content in the TempFile, which then
// replaces the record. Every author whose balance is 10 Kc or more is paid its
// whole crowns less the postage fee, and the balance starts again from 0. An
// author with less than 10 Kc (nothing due, or a debt) is paid 0 and keeps the
// balance as it is: a payout never creates money and never forgets a debt.
//
// The record's lock and its read-only mark, and the read-only mark of
// print.txt, are checked before anything is written: a statement never
// exists for a payout whose balance reset cannot be made.
//
// The payout is journalled (operations/journalled_commit.h): the statement
// is written to DISKY/.tvkplaty-statement.tmp and to print.txt's temporary,
// and every author's figures to the journal, while the record is read; once
// the TempFile replaces the record, the statement is archived and print.txt's
// temporary renamed into place (both were synced before).
#include "operations/payout.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "console/console.h"
#include "operations/journalled_commit.h"
#include "operations/paid_view.h"
#include "operations/written_beside.h"
#include "journal/journalled_change.h"
#include "numbers/exact_decimal.h"
#include "numbers/money.h"
#include "numbers/number_forms.h"
#include "records/record_layout.h"
#include "records/rewrite.h"
#include "journal/statement_archive.h"
#include "journal/statement_layout.h"
#include "shell/program_state.h"
#include "shell/record_lines.h"
#include "shell/runtime_error.h"
#include "shell/shell.h"

namespace {

constexpr const char* StatementPath = "print.txt";

// The statement's bytes, made once, go to its temporary (the archive's copy)
// and, when print.txt takes a temporary, to that one as well: each file is
// written once and synced before the commit point, and only renamed after it.
struct StatementFiles {
  TextStream archive, print;
  bool toPrint = false;

  void Put(std::string_view text) {
    WriteText(archive, text);
    if (toPrint) WriteText(print, text);
  }
  void Pieces(std::initializer_list<std::string_view> pieces) {
    WritePieces(archive, pieces);
    if (toPrint) WritePieces(print, pieces);
  }
  void Line(std::string_view text, const Where& where = Where::current()) {
    Pieces({text, "\r\n"});
    CheckError(where);
  }
};

void WriteStatementLine(StatementFiles& s, std::string_view text, const Where& where = Where::current()) {
  s.Line(text, where);
}

// An author's figures for its statement and journal lines: the share and
// the balance as read, and what the payout does with it.
struct PaidFigures {
  Real6 share, balance;
  Payout payout;
};

// An author's block in the new record: the share in exponent form and the
// new balance. A balance paid starts again from 0; any other is kept.
struct NewBlock {
  char shareText[FormBufferSize], balanceText[FormBufferSize];
  std::string_view share, balance;
  NewBlock(const PaidFigures& a, ShareMemo& shareForms)
      : share(shareText, shareForms.ExponentChars(a.share, shareText)),
        balance(a.payout.payable ? std::string_view("0")
                                 : std::string_view(balanceText, ExponentChars(a.balance, balanceText))) {}
};

// The record's new blocks of a batch of authors, written to the TempFile
// beside the loop that reads the record (operations/written_beside.h), and
// kept where the view after the payout is drawn from them.
Failure WriteNewBlocks(TextStream& temp, ShareMemo& shareForms, PaidView& view, std::string_view batch) {
  PaidFigures a;
  // Where the batch's last authors start in it: the view keeps their blocks
  // once the batch is written.
  const std::string_view whole = batch;
  std::array<size_t, PaidView::LastBlocks> starts;
  uint64_t count = 0, number = 0;
  while (!batch.empty()) {
    starts[count++ % starts.size()] = whole.size() - batch.size();
    const std::string_view name = TakeAuthor(batch, a);
    const NewBlock block(a, shareForms);
    WriteSeparator(temp);
    WriteNameText(temp, name);
    WriteLine(temp, block.share);
    WriteLine(temp, block.balance);
    if (Failure f = StreamFailureOf(temp)) return f;
    number = view.Count(name);
    if (PaidView::FirstOne(number)) view.Keep(number, name, block.share, block.balance);
  }
  for (uint64_t k = count > starts.size() ? count - starts.size() : 0; k < count; ++k) {
    const uint64_t kept = number - (count - 1 - k);
    if (PaidView::FirstOne(kept)) continue;
    std::string_view rest = whole.substr(starts[k % starts.size()]);
    const std::string_view name = TakeAuthor(rest, a);
    const NewBlock block(a, shareForms);
    view.Keep(kept, name, block.share, block.balance);
  }
  return {};
}

// The statement's lines of a batch of authors, made beside the loop that
// reads the record.
Failure WriteStatementLines(StatementFiles& statement, std::string_view batch) {
  std::string line;
  PaidFigures a;
  while (!batch.empty()) {
    const std::string_view name = TakeAuthor(batch, a);
    statement.Pieces({StatementAuthorLine(line, name, a.share, a.payout.paid), "\r\n"});
    if (Failure f = StreamFailureOf(statement.archive)) return f;
  }
  return {};
}

// The journal's lines of a batch of authors, made beside the loop that reads
// the record.
Failure WriteJournalLines(JournalledChange& change, ShareMemo& shareForms, std::string_view batch) {
  char shareText[FormBufferSize], balanceText[FormBufferSize], paidText[FormBufferSize], postageText[FormBufferSize];
  PaidFigures a;
  while (!batch.empty()) {
    const std::string_view name = TakeAuthor(batch, a);
    const Payout& p = a.payout;
    const std::string_view share(shareText, shareForms.ExponentChars(a.share, shareText));
    const std::string_view balance(balanceText, ExponentChars(a.balance, balanceText));
    const Failure f =
        p.payable ? change.Author(name, share, balance, "0", std::string_view(paidText, IntegerChars(p.paid, paidText)),
                                  std::string_view(postageText, IntegerChars(p.postage, postageText)),
                                  ExactDecimalForm(p.forfeited))
                  : change.Author(name, share, balance, balance, "0", "0", "0");
    if (f) return f;
  }
  return {};
}

// One author read from the record and paid: its figures to the workers for
// its new block, its statement line and its journal line. Gives the payout.
int32_t PayAuthor(BesideWorkers& beside, ShareMemo& shares) {
  SkipSeparatorLine(State.recordFile);
  ReadNameLine(State.recordFile, State.lineBuffer);
  // Every number read goes through State.currentValue; the figures take
  // the values themselves, not read back from it.
  PaidFigures a;
  a.share = ReadShareLine(State.recordFile, shares);
  State.currentValue = a.share;
  a.balance = ReadRealLine(State.recordFile);
  State.currentValue = a.balance;
  a.payout = PayoutOf(a.balance.Value());
  AddAuthor(beside.Batch(), State.lineBuffer, a);
  beside.HandOnWhenFull();
  return a.payout.paid;
}

}  // namespace

bool PayoutAllowed() { return !IsTempFile(State.recordFile.Path()); }

void WritePayoutStatement(PaidView& view) {
  if (!PayoutAllowed()) return;

  // Nothing is written unless the record can be replaced and the statement
  // can be written: the lock and both read-only marks come first.
  StopOn(BeginRecordRewrite(State.recordFile));
  StopOn(CheckPrintFile(StatementPath));
  SettleUnderLock();

  const std::string name = RecordFileName(State.recordFile.Path());
  JournalledChange change;
  StopOn(change.Begin("payout", name, std::time(nullptr), true));
  State.recordFile.OpenRead();
  CheckError();
  StatementFiles statement;
  statement.archive.Bind(StatementTempPath);
  statement.archive.Create();
  CheckError();
  std::string printTemp;
  StopOn(change.BeginPrintFile(printTemp));
  if (!printTemp.empty()) {
    statement.print.Bind(printTemp);
    statement.print.Create();
    CheckError();
    statement.toPrint = true;
  }
  TextStream temp;
  StopOn(CreateTempFile(temp));
  change.DigestStreams(State.recordFile, temp);

  State.lineBuffer = ReadNameLine(State.recordFile);
  const std::string project = State.lineBuffer;
  State.currentValue = ReadRealLine(State.recordFile);
  const Real6 price = State.currentValue;

  WriteStatementLine(statement, StatementTitle);
  State.clock = Device().Now();  // one reading: time and date of the same moment
  WriteStatementLine(statement, "Dne: " + IntegerForm(State.clock.day) + "." + IntegerForm(State.clock.month) + "." +
                                    IntegerForm(State.clock.year) + " (" + DayNames[State.clock.dayOfWeek % 7] + ")");
  WriteStatementLine(statement,
                     "Cas: " + TwoDigits(State.clock.hour) + ":" + TwoDigits(State.clock.minute) + ":" + TwoDigits(State.clock.second));
  WriteStatementLine(statement, StatementEqualsRule);
  WriteStatementLine(statement, StatementProjectLine(project));
  WriteStatementLine(statement, StatementPriceLine(FixedForm(price.Value(), 0)));

  WriteNameLine(temp, project);
  WriteFixedLine(temp, price.Value(), 0);
  State.currentValue = ReadRealLine(State.recordFile);
  const long double sold = State.currentValue.Value();
  WriteFixedLine(temp, sold, 0);
  view = PaidView();
  view.Header(project, FixedForm(price.Value(), 0), FixedForm(sold, 0));
  StopOn(change.Field("project", project));
  StopOn(change.Field("price", FixedForm(price.Value(), 0)));
  StopOn(change.Field("sold", FixedForm(sold, 0)));

  WriteStatementLine(statement, StatementSoldLine(FixedForm(sold, 0)));
  WriteStatementLine(statement, "Hruby zisk: " + FixedForm(price.Value() * sold, 0) + ",- Kc");
  WriteStatementLine(statement, StatementHyphenRule);
  WriteStatementLine(statement, StatementColumnTitles);
  WriteStatementLine(statement, StatementHyphenRule);

  // The sum of the payouts written: wider than one payout, so that the sum of
  // many large payouts can never wrap into a wrong total.
  int64_t paidTotal = 0;
  // The record's new blocks, the statement's lines and the journal's lines
  // are made beside the loop, each on a worker of its own: the TempFile,
  // the statement and the change are the workers' until the loop has ended.
  ShareMemo blockShares, journalShares;
  Worker blocks([&](std::string_view batch) -> Failure { return WriteNewBlocks(temp, blockShares, view, batch); });
  Worker statementLines([&](std::string_view batch) -> Failure { return WriteStatementLines(statement, batch); });
  Worker journalLines([&](std::string_view batch) -> Failure {
    return WriteJournalLines(change, journalShares, batch);
  });
  BesideWorkers beside{&blocks, &statementLines, &journalLines};
  ShareMemo shares;
  ReadBeside(beside, [&] {
    do {
      paidTotal += PayAuthor(beside, shares);
    } while (!NoMoreBlocks(State.recordFile));
  });
  StopOn(change.Field("paid-total", IntegerForm(paidTotal)));

  WriteStatementLine(statement, StatementHyphenRule);
  WriteStatementLine(statement, StatementTotalLine(IntegerForm(paidTotal)));
  statement.Put(StatementHyphenRule);
  CheckError();

  // The record's new content goes to the disk before the statement does, so
  // that a full disk there leaves no finished statement behind: the TempFile
  // is finished first (its mode, its one sync, closed).
  StopOn(FinishTempFile(State.recordFile, temp));
  for (TextStream* file : {&statement.archive, &statement.print}) {
    if (file == &statement.print && !statement.toPrint) continue;
    file->Sync();
    CheckError();
    file->Close();
    CheckError();
  }

  StopOn(change.Prepare(TempFilePath));
  CommitJournalled(change, "the payout of " + name);
}
