// F4: sold pieces added to a record.
//
// The user picks a record and types the number of pieces sold; the record's
// pieces sold grow by that number and every author's balance is credited with
// the author's share of the net amount, pieces x (price - 20 Kc). The whole
// record is read from its first line to its end and written anew, in the
// record's standard forms, to the TempFile, which then takes its place, and
// the sale is journalled with every author's balance before and after
// (operations/journalled_commit.h).

#include "operations/sales_entry.h"

#include <cstdint>
#include <ctime>
#include <string>

#include "console/console.h"
#include "operations/journalled_commit.h"
#include "operations/written_beside.h"
#include "journal/journalled_change.h"
#include "numbers/number_forms.h"
#include "numbers/real6.h"
#include "records/record_layout.h"
#include "records/rewrite.h"
#include "records/text_stream.h"
#include "shell/dialogs.h"
#include "shell/field_input.h"
#include "shell/file_chooser.h"
#include "shell/palette.h"
#include "shell/program_state.h"
#include "shell/record_lines.h"
#include "shell/runtime_error.h"
#include "shell/shell.h"

namespace {

// Kc kept back from the price of every piece sold.
constexpr int64_t PieceCost = 20;

// The box "Pocet kusu": the number typed in white, then echoed in yellow.
int32_t AskPieceCount() {
  ClockDisplay();
  FrameBox(33, 10, 47, 13);
  SetTextColor(Palette::BoxText);
  MoveCursor(34, 11);
  PutText("Pocet kusu");
  int32_t count = FieldInput(34, 46, 12, Palette::CountInputText, FieldKind::Whole, "Cele cislo!").whole;
  SetTextColor(Palette::EchoText);
  ClearWindow();
  WriteWhole(ConsoleOutput, count);
  Pause(333);
  SetWindow(1, 1, 80, 25);
  return count;
}

// The author blocks of the new content, written beside the loop that reads
// the record (operations/written_beside.h).
struct SoldBlocks {
  TextStream& temp;
  JournalledChange& change;
  ShareMemo forms;
  RecordError failure;
};

struct SoldFigures {
  Real6 share, before, after;
};

bool WriteSoldAuthors(void* context, std::string_view batch) {
  SoldBlocks& blocks = *static_cast<SoldBlocks*>(context);
  SoldFigures a;
  while (!batch.empty()) {
    const std::string_view name = TakeAuthor(batch, a);
    WriteSeparator(blocks.temp);
    WriteNameText(blocks.temp, name);
    PutExponentLine(blocks.temp, a.share, &blocks.forms);
    PutExponentLine(blocks.temp, a.after);
    if (TakeStreamFailure(blocks.failure, blocks.temp)) return false;
    // The journal's forms are made beside this thread in turn.
    blocks.failure = blocks.change.SaleAuthor(name, a.share, a.before, a.after);
    if (blocks.failure) return false;
  }
  return true;
}

// Reads the record and writes its new content to temp. Every line is checked
// as it is read or written: the first failure stops the rewrite.
void WriteSoldRecord(TextStream& temp, int32_t count, JournalledChange& change) {
  State.lineBuffer = ReadNameLine(State.recordFile);
  WriteNameLine(temp, State.lineBuffer);

  const int32_t price = ReadWholeLine(State.recordFile);
  WriteIntegerLine(temp, price);

  State.currentValue = ReadRealLine(State.recordFile);
  const Real6 piecesSold = ToReal6(State.currentValue.Value() + static_cast<long double>(count));
  WriteFixedLine(temp, piecesSold.Value(), 0);
  StopOn(change.Field("pieces", IntegerText(count)));
  StopOn(change.Field("price", IntegerText(price)));
  StopOn(change.Field("sold-before", FixedForm(State.currentValue.Value(), 0)));
  StopOn(change.Field("sold-after", FixedForm(piecesSold.Value(), 0)));

  // Exact for every 32-bit count and price: the product needs at most 63 bits,
  // which the 64-bit mantissa of the extended format holds without rounding.
  const int64_t net = static_cast<int64_t>(count) * (static_cast<int64_t>(price) - PieceCost);
  const long double netAmount = static_cast<long double>(net);

  SoldBlocks blocks{temp, change, {}, {}};
  BatchWorker writer(WriteSoldAuthors, &blocks);
  ShareMemo shares;
  ReadBeside({{writer, blocks.failure}}, [&] {
    do {
      SkipSeparatorLine(State.recordFile);
      ReadNameLine(State.recordFile, State.lineBuffer);
      SoldFigures a;
      a.share = State.currentValue = ReadShareLine(State.recordFile, shares);
      a.before = ReadRealLine(State.recordFile);
      // In exactly this order, each step rounded to extended: share / 100,
      // times the net amount, plus the balance; rounded to Real6 once.
      long double credit = a.share.Value() / 100.0L;
      credit = credit * netAmount;
      const long double sum = credit + a.before.Value();
      a.after = ToReal6(sum);
      AddAuthor(writer.Batch(), State.lineBuffer, a);
      HandOnWhenFull({{writer, blocks.failure}});
    } while (!NoMoreBlocks(State.recordFile));
  });
  StopOn(change.Send());  // made while the TempFile is synced
}

}  // namespace

void SalesEntry() {
  if (!ChooseRecord(Hint::PieceCount)) return;
  // A TempFile left in the records directory is offered like a record, but
  // the rewrite would cut the very file it reads: it is refused as a file
  // that cannot be opened, and left as it is.
  if (IsTempFile(State.recordFile.Path())) {
    ErrorBox("CHYBA! Soubor nelze otevrit !");
    MainScreen();
    return;
  }
  const int32_t count = AskPieceCount();

  StopOn(BeginRecordRewrite(State.recordFile));
  SettleUnderLock();
  const std::string name = RecordFileName(State.recordFile.Path());
  JournalledChange change;
  StopOn(change.Begin("sale", name, std::time(nullptr), false));
  TextStream temp;
  StopOn(CreateTempFile(temp));
  State.recordFile.OpenRead();
  CheckError();
  change.DigestStreams(State.recordFile, temp);
  WriteSoldRecord(temp, count, change);
  StopOn(FinishTempFile(State.recordFile, temp));
  StopOn(change.Prepare(TempFilePath));
  CommitJournalled(change, "the sale of " + name);
  MainScreen();
}
