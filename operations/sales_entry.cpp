// F4: sold pieces added to a record.
//
// The user picks a record and types the number of pieces sold; the sale
// itself, journalled, is sales/sale_change.h's (the same as `tvkplaty
// sell`), and the commit the screens' (operations/journalled_commit.h).

#include "operations/sales_entry.h"

#include <cstdint>
#include <ctime>
#include <string>

#include "console/console.h"
#include "operations/journalled_commit.h"
#include "sales/sale_change.h"
#include "records/rewrite.h"
#include "shell/dialogs.h"
#include "shell/field_input.h"
#include "shell/file_chooser.h"
#include "shell/palette.h"
#include "shell/program_state.h"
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
  StopOn(PrepareSale(State.recordFile, name, count, std::time(nullptr), change));
  CommitJournalled(change, "the sale of " + name);
  MainScreen();
}
