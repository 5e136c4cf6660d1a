// F3: one record on the screen, with its gross profit, shares and balances,
// until ENTER; F7 pays the authors out and shows the rewritten record.
#include "operations/record_view.h"

#include <string>

#include "console/console.h"
#include "shell/runtime_error.h"

#include "operations/payout.h"
#include "records/number_forms.h"
#include "records/record_layout.h"
#include "records/text_stream.h"
#include "shell/dialogs.h"
#include "shell/file_chooser.h"
#include "shell/palette.h"
#include "shell/program_state.h"
#include "shell/record_lines.h"
#include "shell/shell.h"

namespace {

// The digit count of a value: the characters of its rounded integer text
// (at most 11, "-2147483648").
int DigitCount(const Real6& x) { return static_cast<int>(IntegerText(RoundedToInt32(x.Value())).size()); }

// One line of the author list, at the cursor of the list window. The share
// and the balance are placed by the digit count of their rounded values, so
// that the whole parts end under "Podil" and "Vydelek".
void AuthorLine() {
  SkipSeparatorLine(State.recordFile);
  State.lineBuffer = ReadNameLine(State.recordFile);
  PutText(State.lineBuffer);

  State.currentValue = ReadRealLine(State.recordFile);
  MoveCursor(50 - DigitCount(State.currentValue), CursorRow());
  WriteFixed(ConsoleOutput, State.currentValue.Value(), 3);
  PutText(" %");

  State.currentValue = ReadRealLine(State.recordFile);
  MoveCursor(72 - DigitCount(State.currentValue), CursorRow());
  WriteFixed(ConsoleOutput, State.currentValue.Value(), 0);
  PutText(" Kc");
  NewLine();
}

// The whole view, drawn anew from the record file.
void DrawRecordView() {
  FrameBox(2, 3, 79, 23);  // leaves white on light grey
  MoveCursor(2, 5);
  PutChar(204);
  MoveCursor(79, 5);
  PutChar(185);
  MoveCursor(3, 5);
  PutText(std::string(76, static_cast<char>(205)));

  State.recordFile.OpenRead();
  CheckError();
  State.lineBuffer = ReadNameLine(State.recordFile);
  SetTextColor(Palette::ViewProject);
  State.currentValue = ReadRealLine(State.recordFile);

  // The header: one row of 74 columns, which wraps (and so clears itself)
  // whenever a character reaches its last column.
  SetWindow(4, 4, 77, 4);
  PutText(State.lineBuffer);
  PutText(" (");
  WriteFixed(ConsoleOutput, State.currentValue.Value(), 0);
  PutText(",- Kc/kus) ");
  const Real6 price = State.currentValue;
  SetTextColor(Palette::ViewSales);
  State.currentValue = ReadRealLine(State.recordFile);
  WriteFixed(ConsoleOutput, State.currentValue.Value(), 0);
  PutText("ks -> ZISK: ");
  // The gross profit, in extended precision, never stored.
  WriteFixed(ConsoleOutput, price.Value() * State.currentValue.Value(), 0);
  PutText(",- Kc");

  SetWindow(1, 1, 80, 25);
  SetTextColor(Palette::BoxText);
  MoveCursor(3, 6);
  PutText("Jmeno a prijmeni");
  MoveCursor(51, 6);
  PutText("Podil");
  MoveCursor(70, 6);
  PutText("Vydelek");

  // The author list: 76 columns by 16 rows; past its last row it scrolls.
  SetWindow(3, 7, 78, 22);
  SetTextColor(Palette::ViewAuthors);
  do {
    AuthorLine();
  } while (!NoMoreBlocks(State.recordFile));
  SetWindow(1, 1, 80, 25);
  State.recordFile.Close();
  CheckError();
}

}  // namespace

void RecordView() {
  if (!ChooseRecord(Hint::RecordView)) return;
  for (;;) {
    DrawRecordView();
    WaitKeyWithClock();
    if (State.lastKey == Key::Extended) {
      State.lastKey = GetKey();
      if (State.lastKey == Scan::F7) {
        // A TempFile left in the records directory can be looked at, never
        // paid out: the payout would rewrite the very file it reads.
        if (!PayoutAllowed()) {
          ErrorBox("CHYBA! Soubor nelze otevrit !");
          break;
        }
        WritePayoutStatement();
      }
    }
    if (State.lastKey == Key::Enter) break;  // every other key draws the view anew
  }
  MainScreen();
}
