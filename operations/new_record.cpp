#include "operations/new_record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <string_view>

#include "base/pending_error.h"
#include "console/console.h"
#include "console/ending.h"
#include "files/file_calls.h"
#include "operations/journalled_commit.h"
#include "numbers/field_rules.h"
#include "journal/new_record_file.h"
#include "records/directory_search.h"
#include "numbers/real6.h"
#include "records/record_layout.h"
#include "records/rewrite.h"
#include "records/text_stream.h"
#include "shell/dialogs.h"
#include "shell/field_input.h"
#include "shell/palette.h"
#include "shell/program_state.h"
#include "shell/record_lines.h"
#include "shell/runtime_error.h"
#include "shell/shell.h"

namespace {

constexpr const char* NameRefusal = "Toto neni platny nazev!";
constexpr const char* CannotCreate = "CHYBA! Soubor nelze vytvorit!";

// A price is an unsigned 16-bit number: a typed number outside 0 to 65535 is
// refused like a word that is no number, instead of keeping its low 16 bits.
bool PriceFieldAccepts(const FieldValue& value) { return PriceInRange(value.whole); }

// A share too large for the 6-byte real cannot be stored; it is refused in
// the field instead of ending the program.
bool ShareFieldAccepts(const FieldValue& value) { return ShareStorable(value.real); }

// Writes a value back into its field in the given colour, with the field as
// the window (so a text as wide as the field wraps and leaves it blank), and
// sets the whole screen back.
void EchoInField(int left, int right, int row, int color, const std::string& text) {
  SetTextColor(color);
  SetWindow(left, row, right, row);
  PutText(text);
  SetWindow(1, 1, 80, 25);
}

// Reads the file name until it keeps the character rule; every offending
// character shows the refusal once, from the cursor, and pauses.
std::string ReadRecordFileName() {
  for (;;) {
    std::string name = FieldInput(30, 57, 17, Palette::InputText, FieldKind::Text).text;
    bool valid = true;
    for (char c : name) {
      if (!BreaksNameRule(c)) continue;
      valid = false;
      SetTextColor(Palette::ErrorText);
      PutText(NameRefusal);
      Pause(999);
      SetTextColor(Palette::InputText);
    }
    if (valid) return name;
  }
}

// The new record, complete in its temporary, is journalled ahead and then
// put in place under its name, all under the records lock: no sale or payout
// of it can be journalled before its creation. A failure before the commit
// point (the temporary taking the name) leaves nothing: the temporary goes.
NewRecordPlacement JournalAndPlaceNewRecord(const std::string& name) {
  // A name taken while the authors were typed needs no journal at all (the
  // placing makes sure of it again, under the journal's entry).
  if (NameTakenInAnyCase(RecordsDirectory, name)) {
    AbandonNewRecord();
    return {true, {}};
  }
  if (RecordError e = LockRecords()) {
    AbandonNewRecord();
    StopOn(e);
  }
  if (JournalError e = SettleEarlier()) {
    EndRecordRewrite();
    AbandonNewRecord();
    StopOnSettleFailure(e);
  }
  NewRecordPlacement placed;
  bool inPlace = false;
  const CommitFailure failure =
      JournalCreatedRecordAhead(name, std::time(nullptr), NewRecordContentPath(), [&] {
        placed = PlaceNewRecord(name);
        // Only the sync of the directory failed: the record is in place.
        inPlace = !placed.nameTaken && (!placed.error || placed.error.item == "directory sync");
        return inPlace;
      });
  if (!inPlace) AbandonNewRecord();
  if (failure) StopOnCommitFailure(failure, "the new record " + name);
  return placed;
}

void WriteAuthorBlocks() {
  for (;;) {
    ClockDisplay();
    FrameBox(20, 10, 60, 19);
    SetTextColor(Palette::BoxText);
    MoveCursor(25, 11);
    PutText("Vlozte udaje o (spolu)autorovi:");
    MoveCursor(22, 13);
    PutText("Jmeno, Prijmeni:");
    MoveCursor(22, 15);
    PutText("    Podil v [%]:");
    Button("Ano", false, 34, 17);
    Button("Ne", false, 43, 17);
    SetBackColor(Palette::FieldBack);
    MoveCursor(39, 13);
    PutText(std::string(20, ' '));
    MoveCursor(39, 15);
    PutText(std::string(20, ' '));

    HintBar(Hint::AuthorName);
    ClockDisplay();
    const std::string name = FieldInput(39, 58, 13, Palette::InputText, FieldKind::Text).text;
    EchoInField(39, 58, 13, Palette::AuthorEchoText, name);

    HintBar(Hint::Share);
    ClockDisplay();
    const long double typed = FieldInput(39, 58, 15, Palette::InputText, FieldKind::Real, "Vlozte realne cislo!", ShareFieldAccepts).real;
    const Real6 share = ToReal6(typed);
    SetTextColor(Palette::AuthorEchoText);
    SetWindow(39, 15, 58, 15);
    WriteFixed(ConsoleOutput, share.Value(), 3);
    SetWindow(1, 1, 80, 25);

    WriteSeparatorLine(State.recordFile);
    WriteNameLine(State.recordFile, name);
    WriteExponentLine(State.recordFile, share.Value());
    WriteIntegerLine(State.recordFile, 0);

    HintBar(Hint::NextAuthor);
    YesNoChooser(17, Key::NoKey);
    if (!State.answer) return;
  }
}

}  // namespace

bool BreaksNameRule(char c) {
  const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return !((upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9') || upper == '.');
}

bool ReservedRecordName(const std::string& name) {
  if (name.empty() || name[0] == '.') return true;
  // The TempFile's own name, in any case of its letters, as every record name.
  const std::string_view temp = TempFileName;
  if (name.size() != temp.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != temp[i]) return false;
  return true;
}

void NewRecord() {
  FrameBox(20, 10, 60, 21);
  MoveCursor(30, 11);
  SetTextColor(Palette::BoxText);
  PutText("Vytvorit novou polozku");
  MoveCursor(22, 13);
  PutText(" Nazev:");
  MoveCursor(22, 15);
  PutText("  Cena:");
  MoveCursor(22, 17);
  PutText("Soubor:");
  Button("Ano", false, 34, 19);
  Button("Ne", false, 43, 19);
  SetBackColor(Palette::FieldBack);
  for (int row : {13, 15, 17}) {
    MoveCursor(30, row);
    PutText(std::string(28, ' '));
  }

  HintBar(Hint::TextLine);
  ClockDisplay();
  const std::string ProjectName = FieldInput(30, 57, 13, Palette::InputText, FieldKind::Text).text;
  EchoInField(30, 57, 13, Palette::EchoText, ProjectName);

  HintBar(Hint::PriceLine);
  ClockDisplay();
  const auto PricePerPiece =
      static_cast<uint16_t>(FieldInput(30, 57, 15, Palette::InputText, FieldKind::Whole, "Vlozte cele cislo!", PriceFieldAccepts).whole);
  SetTextColor(Palette::EchoText);
  SetWindow(30, 15, 57, 15);
  WriteWhole(ConsoleOutput, PricePerPiece);
  SetWindow(1, 1, 80, 25);

  HintBar(Hint::FileName);
  ClockDisplay();
  const std::string RecordFileName = ReadRecordFileName();
  EchoInField(30, 57, 17, Palette::EchoText, RecordFileName);

  HintBar(Hint::YesNo);
  YesNoChooser(19, Key::NoKey);
  if (!State.answer) {
    MainScreen();
    return;
  }

  // Written with the whole screen as the window: a long text runs on over
  // the box border and wraps at column 80.
  SetTextColor(Palette::ConfirmedText);
  SetBackColor(Palette::FieldBack);
  MoveCursor(30, 13);
  PutText(ProjectName);
  MoveCursor(30, 15);
  WriteWhole(ConsoleOutput, PricePerPiece);
  MoveCursor(30, 17);
  PutText(RecordFileName);
  Pause(333);
  MainScreen();
  WriteNewRecord(ProjectName, PricePerPiece, RecordFileName);
  MainScreen();
}

void WriteNewRecord(const std::string& ProjectName, uint16_t PricePerPiece, const std::string& RecordFileName) {
  // The name reaches the file system only here, after the character rule.
  // A name that exists in any case of its letters is refused, and the record
  // is written under a hidden temporary name: it appears under its own name
  // only when it is complete, and never over a record that appeared meanwhile.
  int error = 5;
  if (!ReservedRecordName(RecordFileName)) error = BeginNewRecord(State.recordFile, RecordFileName);
  if (error != 0) {
    ErrorBox(CannotCreate);
    return;
  }

  NewRecordPlacement placed;
  try {
    WriteNameLine(State.recordFile, ProjectName);
    WriteIntegerLine(State.recordFile, PricePerPiece);
    WriteIntegerLine(State.recordFile, 0);
    WriteAuthorBlocks();
    placed = CompleteNewRecord(State.recordFile);
  } catch (ProgramExit&) {
    // The program ends before the record is complete (a failed write, the
    // break key): nothing of it stays.
    AbandonNewRecord();
    State.recordFile.Reset();
    throw;
  }
  State.recordFile.Reset();
  if (placed.error) StopOn(placed.error);
  placed = JournalAndPlaceNewRecord(RecordFileName);
  // Another program took the name while the authors were typed: its record
  // stays, and this one is not made.
  if (placed.nameTaken) {
    ErrorBox(CannotCreate);
    return;
  }
  // Only the sync of the directory failed: the record is in place and
  // journalled; the program stops, saying that it was made.
  if (placed.error && placed.error.item != "directory sync") StopOn(placed.error);
  const std::string made = "tvkplaty: the new record " + RecordFileName +
                           " was made before the error above: do not make it again.\n";
  if (placed.error) {
    AddErrorNote(made);
    StopOn(placed.error);
  }
  SetStepNote(made);
}
