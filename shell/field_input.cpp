#include "shell/field_input.h"

#include "base/pending_error.h"
#include "console/console.h"
#include "records/text_stream.h"
#include "shell/palette.h"

namespace {

// The message of a refused number, from the cursor. A message exactly as wide
// as the field would put its last character into the field's last column,
// and the one-row window would scroll it away at once; that character is
// therefore placed without moving the cursor, so the whole message stands in
// the field for the pause. The field is cleared before the next attempt.
void PutRefusal(std::string_view message) {
  if (message.empty()) return;
  PutText(message.substr(0, message.size() - 1));
  const auto last = static_cast<uint8_t>(message.back());
  if (!ErrorPending() && TheScreen.CursorColumn() == TheScreen.ActiveWindow().Width()) {
    TheScreen.Set(TheScreen.CursorScreenColumn(), TheScreen.CursorScreenRow(), Cell{last, TheScreen.Attribute()});
  } else {
    PutChar(last);
  }
}

}  // namespace

FieldValue FieldInput(int left, int right, int row, int inputColor, FieldKind kind, std::string_view errorMessage,
                      FieldCheck accept) {
  SetBackColor(Palette::FieldBack);
  SetTextColor(inputColor);
  SetWindow(left, row, right, row);
  for (;;) {
    ClearWindow();
    FieldValue value;
    if (kind == FieldKind::Text) {
      value.text = ReadLine();
      return value;
    }
    // The reading takes the next word, asking for further lines while it
    // meets only blanks and line ends; the rest of the word's line is dropped
    // whether the word is taken or not, so every attempt uses whole lines.
    if (kind == FieldKind::Whole)
      value.whole = ReadWhole(ConsoleInput);
    else
      value.real = ReadReal(ConsoleInput);
    const bool refused = TakeError() != 0;
    SkipLine(ConsoleInput);
    if (!refused && (accept == nullptr || accept(value))) return value;
    SetTextColor(Palette::ErrorText);
    PutRefusal(errorMessage);
    Pause(999);
    SetTextColor(Palette::InputText);
  }
}
