#include "shell/file_chooser.h"

#include <string_view>

#include "base/pending_error.h"
#include "console/console.h"
#include "records/directory_search.h"
#include "records/record_layout.h"
#include "shell/dialogs.h"
#include "shell/palette.h"
#include "shell/program_state.h"
#include "shell/runtime_error.h"
#include "shell/shell.h"

namespace {

// The black bar of the chooser: columns 32 to 48 of row 12; names start at 33.
constexpr int BarLeft = 32, BarWidth = 17, NameColumn = 33, NameRow = 12;
constexpr size_t NameWidth = BarLeft + BarWidth - NameColumn;  // 16

// The name as it stands on the bar: cut to the bar, so that a long name never
// reaches the box border, and with the bytes the console treats as moves (bell,
// backspace, line feed, carriage return) shown as "?". The name itself, the
// one opened, is not changed.
std::string ShownName(std::string_view name) {
  std::string shown(name.substr(0, NameWidth));
  for (char& c : shown)
    if (c == 7 || c == 8 || c == 10 || c == 13) c = '?';
  return shown;
}

}  // namespace

ChosenFile FileChooser() {
  ChosenFile result;
  ClockDisplay();
  HintBar(Hint::Chooser);
  FrameBox(30, 10, 50, 13);
  result.found = true;
  bool chosen = false;
  SetTextColor(Palette::BoxText);
  MoveCursor(34, 11);
  PutText("Jmeno souboru");

  DirectorySearch search;
  std::optional<std::string> entry = search.FindFirst(RecordsDirectory);
  while (entry && !chosen) {
    SetTextColor(Palette::ChooserName);
    SetBackColor(Palette::FieldBack);
    MoveCursor(BarLeft, NameRow);
    PutText(std::string(BarWidth, ' '));
    MoveCursor(NameColumn, NameRow);
    PutText(ShownName(*entry));
    NewLine();
    WaitKeyWithClock();
    if (State.lastKey == Key::Enter)
      chosen = true;
    else
      entry = search.FindNext();
  }
  if (entry) {
    result.name = *entry;
    return result;
  }

  result.found = false;
  MoveCursor(31, NameRow);
  SetTextColor(Palette::ErrorText);
  SetBackColor(Palette::FieldBack);
  PutText("Zadne dalsi soubory");
  Pause(999);
  return result;
}

bool ChooseRecord(Hint hint) {
  ChosenFile chosen = FileChooser();
  if (!chosen.found) {
    MainScreen();
    return false;
  }
  MoveCursor(NameColumn, NameRow);
  SetTextColor(Palette::ChosenName);
  SetBackColor(Palette::FieldBack);
  PutText(ShownName(chosen.name));
  Pause(999);
  ClockDisplay();

  // Opened once as a test: whatever keeps it from being read is the user's
  // to mend, and the program goes on.
  State.recordFile.Bind(RecordPath(chosen.name));
  State.recordFile.OpenRead();
  if (TakeError() != 0) {
    ErrorBox("CHYBA! Soubor nelze otevrit !");
    MainScreen();
    return false;
  }
  HintBar(hint);
  State.recordFile.Close();
  CheckError();
  return true;
}
