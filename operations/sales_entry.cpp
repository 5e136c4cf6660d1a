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

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "console/console.h"
#include "operations/written_beside.h"
#include "operations/journalled_commit.h"
#include "journal/journalled_change.h"
#include "numbers/money.h"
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

// An author's figures for its block and its journal line: the share and the
// balance before as read, the new balance's form.
struct SoldFigures {
  Real6 share, before;
  char after[24];  // an exponent form has 23 characters
  uint8_t afterLength = 0;
};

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

  const int64_t net = SaleNet(count, price);

  // The author blocks and the journal's lines are written beside the loop
  // (operations/written_beside.h).
  ShareMemo shareForms;
  Worker writer([&](std::string_view batch) -> Failure {
    char shareText[FormBufferSize], beforeText[FormBufferSize];
    SoldFigures a;
    while (!batch.empty()) {
      const std::string_view name = TakeAuthor(batch, a);
      const std::string_view share(shareText, shareForms.ExponentChars(a.share, shareText));
      const std::string_view after(a.after, a.afterLength);
      WriteSeparator(temp);
      WriteNameText(temp, name);
      WriteLine(temp, share);
      WriteLine(temp, after);
      if (Failure f = StreamFailureOf(temp)) return f;
      if (Failure f = change.Author(name, share, std::string_view(beforeText, ExponentChars(a.before, beforeText)), after))
        return f;
    }
    return {};
  });
  ShareMemo shares;
  ReadBeside(writer, [&] {
    char afterText[FormBufferSize];
    do {
      SkipSeparatorLine(State.recordFile);
      ReadNameLine(State.recordFile, State.lineBuffer);
      SoldFigures a;
      a.share = State.currentValue = ReadShareLine(State.recordFile, shares);
      a.before = ReadRealLine(State.recordFile);
      const Real6 after = ToReal6(SaleBalance(a.share, net, a.before));
      const size_t n = ExponentChars(after, afterText);
      a.afterLength = static_cast<uint8_t>(std::min(n, sizeof a.after));
      std::memcpy(a.after, afterText, a.afterLength);
      AddAuthor(writer.Batch(), State.lineBuffer, a);
      HandOnWhenFull(writer);
    } while (!NoMoreBlocks(State.recordFile));
  });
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
