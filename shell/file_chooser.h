// Picking one record out of the records directory, one name at a time.
#pragma once

#include <string>

#include "shell/shell.h"

struct ChosenFile {
  bool found = false;
  std::string name;  // the file name alone, exactly as the directory gave it
};

// The box "Jmeno souboru": SPACE (any key but ENTER) shows the next name,
// ENTER takes the one shown; past the last name the red "Zadne dalsi soubory"
// and found false. Leaves the box on the screen.
ChosenFile FileChooser();

// The chooser and the steps after it that the record view and the sales
// entry share: the chosen name turns green, the record is opened once as a
// test. Gives true when the record can be read: State.recordFile is then bound to
// its path and closed and HintBar(hint) is shown. Gives false
// when nothing was chosen or the record cannot be opened (after the ErrorBox);
// the main screen has then been drawn and the operation ends.
bool ChooseRecord(Hint hint);
