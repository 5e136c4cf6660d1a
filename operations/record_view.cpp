// F3: one record on the screen, with its gross profit, shares and balances,
// until ENTER; F7 pays the authors out and shows the rewritten record, drawn
// from what the payout kept of it (operations/paid_view.h).
#include "operations/record_view.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "base/pending_error.h"
#include "console/console.h"
#include "shell/runtime_error.h"

#include "operations/paid_view.h"
#include "operations/payout.h"
#include "numbers/number_forms.h"
#include "records/record_layout.h"
#include "records/text_stream.h"
#include "shell/dialogs.h"
#include "shell/file_chooser.h"
#include "shell/palette.h"
#include "shell/program_state.h"
#include "shell/record_lines.h"
#include "shell/shell.h"

namespace {

// The author list's window: 76 columns by 16 rows; past its last row it scrolls.
constexpr int ListLeft = 3, ListTop = 7, ListRight = 78, ListBottom = 22;
constexpr int ListRows = ListBottom - ListTop + 1;

// The digit count of a value: the characters of its rounded integer text
// (at most 11, "-2147483648").
int DigitCount(const Real6& x) {
  char text[FormBufferSize];
  return static_cast<int>(IntegerChars(RoundedToInt32(x.Value()), text));
}

// The share of an author's line, after its name. The share and the balance
// are placed by the digit count of their rounded values, so that the whole
// parts end under "Podil" and "Vydelek".
void ShareText(const Real6& share) {
  MoveCursor(50 - DigitCount(share), CursorRow());
  WriteFixed(ConsoleOutput, share.Value(), 3);
  PutText(" %");
}

// The balance, which ends the line.
void BalanceText(const Real6& balance) {
  MoveCursor(72 - DigitCount(balance), CursorRow());
  WriteFixed(ConsoleOutput, balance.Value(), 0);
  PutText(" Kc");
  NewLine();
}

// The author list, one line for each block, drawn as the record is read.
//
// Once a block starts on the window's last row, every line after it scrolls
// the window by at least one row, and what the window shows when the list
// ends comes from its last 16 lines alone, whatever stood there before.
// From that block on the lines are kept instead of drawn: the last
// ListRows + 1 of them (the one more for a line cut short by a failure), and
// drawn when the list ends, when a failure stops the program, or when the
// break key ends it. Every block is still read and checked at the same point,
// and the screen the user then sees is the one that drawing every line would
// leave, cells, cursor and bells alike.
class AuthorList {
 public:
  explicit AuthorList(TextStream& record) : record_(record) {}
  // Reads one block and shows or keeps its line.
  void ReadBlock();
  // True when the record has no further block.
  bool AtEnd();
  // Passes over blocks that are kept and then dropped from the ring, as
  // reading them would (at least LastBlocks of those the list reads after
  // them): the bells in their names, and the break asked for once when a
  // check would have fallen among them, showing the lines before them.
  void PassDropped(uint64_t blocks, uint64_t bells);
  // Draws the kept lines: the window is then as if every line had been drawn.
  void Show();

 private:
  struct Line {
    std::string name;
    Real6 share, balance;
    int parts = 0;  // read so far: 1 the name, 2 and the share, 3 the whole line
  };
  Line& Start();
  // A failure at this point: what the screen owes first, then the stop.
  void Check(const Where& where = Where::current());
  // A value beyond a Real6 at this point: the same, with error 205.
  [[noreturn]] void TooLarge(const Where& where = Where::current());

  std::array<Line, ListRows + 1> kept_;
  size_t first_ = 0, count_ = 0;  // the kept lines, the oldest first, in a ring
  uint64_t droppedBells_ = 0;      // bell codes in names dropped from the ring
  uint64_t blocksKept_ = 0;
  static constexpr uint64_t BreakCheckBlocks = 256;
  bool keeping_ = false;
  ShareMemo shares_;
  TextStream& record_;
};

// The line a block is read into: the kept ring's next place, or while the
// list draws as it reads, a place of its own.
AuthorList::Line& AuthorList::Start() {
  if (!keeping_ && CursorRow() == ListRows) keeping_ = true;
  if (!keeping_) {
    kept_[0].parts = 0;
    return kept_[0];
  }
  if (count_ == kept_.size()) {
    const std::string& name = kept_[first_].name;
    droppedBells_ += static_cast<uint64_t>(std::count(name.begin(), name.end(), '\a'));
    first_ = (first_ + 1) % kept_.size();
    --count_;
  }
  Line& line = kept_[(first_ + count_++) % kept_.size()];
  line.parts = 0;
  return line;
}

void AuthorList::Check(const Where& where) {
  if (!ErrorPending()) return;
  const int code = TakeError();  // the screen takes no writes while it is pending
  Show();
  StopTakenError(code, where);
}

void AuthorList::TooLarge(const Where& where) {
  Show();
  StopTooLargeWord(where);
}

void AuthorList::PassDropped(uint64_t blocks, uint64_t bells) {
  if (blocks == 0) return;
  const uint64_t checksBefore = blocksKept_ / BreakCheckBlocks;
  blocksKept_ += blocks;
  if (blocksKept_ / BreakCheckBlocks != checksBefore && BreakKeyPressed()) {
    Show();
    EndWithBreak();
  }
  droppedBells_ += bells;
}

void AuthorList::ReadBlock() {
  // Asked as a write would ask it, but only every so many blocks: asking
  // costs more than reading a block, and a break still ends the list at once.
  if (keeping_ && ++blocksKept_ % BreakCheckBlocks == 0 && BreakKeyPressed()) {
    Show();
    EndWithBreak();
  }
  Line& line = Start();
  SkipSeparator(record_);
  Check();
  ReadNameText(record_, line.name);
  Check();
  line.parts = 1;
  if (!keeping_) PutText(line.name);
  bool fits = ReadReal6Text(record_, line.share, &shares_);
  Check();
  if (!fits) TooLarge();
  line.parts = 2;
  if (!keeping_) ShareText(line.share);
  fits = ReadReal6Text(record_, line.balance);
  Check();
  if (!fits) TooLarge();
  line.parts = 3;
  if (!keeping_) BalanceText(line.balance);
}

bool AuthorList::AtEnd() {
  const bool end = AtRecordEnd(record_);
  Check();
  return end;
}

void AuthorList::Show() {
  for (; droppedBells_ > 0; --droppedBells_) PutChar(7);
  for (; count_ > 0; --count_, first_ = (first_ + 1) % kept_.size()) {
    const Line& line = kept_[first_];
    if (line.parts >= 1) PutText(line.name);
    if (line.parts >= 2) ShareText(line.share);
    if (line.parts >= 3) BalanceText(line.balance);
  }
}

// The whole view, drawn anew: from the record file, or after a payout from
// the bytes it kept of the record's new content, read the same way (the
// blocks it left out passed over as the list would drop them).
void DrawRecordView(const PaidView* paid) {
  FrameBox(2, 3, 79, 23);  // leaves white on light grey
  MoveCursor(2, 5);
  PutChar(204);
  MoveCursor(79, 5);
  PutChar(185);
  MoveCursor(3, 5);
  PutText(std::string(76, static_cast<char>(205)));

  TextStream kept;
  PaidView::Reading reading;
  if (paid != nullptr) {
    reading = paid->Bytes();
    kept.Bind(State.recordFile.Path());
    kept.OpenSource([&reading, given = false](std::string& bytes) mutable {
      if (given) return false;
      bytes.swap(reading.bytes);
      given = true;
      return true;
    });
  } else {
    State.recordFile.OpenRead();
    CheckError();
  }
  TextStream& record = paid != nullptr ? kept : State.recordFile;
  State.lineBuffer = ReadNameLine(record);
  SetTextColor(Palette::ViewProject);
  State.currentValue = ReadRealLine(record);

  // The header: one row of 74 columns, which wraps (and so clears itself)
  // whenever a character reaches its last column.
  SetWindow(4, 4, 77, 4);
  PutText(State.lineBuffer);
  PutText(" (");
  WriteFixed(ConsoleOutput, State.currentValue.Value(), 0);
  PutText(",- Kc/kus) ");
  const Real6 price = State.currentValue;
  SetTextColor(Palette::ViewSales);
  State.currentValue = ReadRealLine(record);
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

  SetWindow(ListLeft, ListTop, ListRight, ListBottom);
  SetTextColor(Palette::ViewAuthors);
  AuthorList list(record);
  uint64_t blocks = 0;
  do {
    if (blocks++ == reading.firstKept) list.PassDropped(reading.leftOut, reading.leftOutBells);
    list.ReadBlock();
  } while (!list.AtEnd());
  list.Show();
  SetWindow(1, 1, 80, 25);
  record.Close();
  CheckError();
}

}  // namespace

void RecordView() {
  if (!ChooseRecord(Hint::RecordView)) return;
  // What the last payout kept of the record, for the view drawn after it.
  PaidView paid;
  bool afterPayout = false;
  for (;;) {
    DrawRecordView(afterPayout ? &paid : nullptr);
    afterPayout = false;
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
        WritePayoutStatement(paid);
        afterPayout = true;
      }
    }
    if (State.lastKey == Key::Enter) break;  // every other key draws the view anew
  }
  MainScreen();
}
