// F3: the record view, drawn from the record file, and its keys.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "numbers/number_forms.h"
#include "numbers/real6.h"
#include "shell/palette.h"
#include "shell/program_state.h"
#include "support/scenario.h"

namespace {

// Checks the record view against records built byte by byte. RecordText joins a header and Author
// blocks into file text, OpenView stores that text as DISKY/ATLAS and queues F3 and ENTER, and
// checks queued with Then look at the screen in the middle of the run. Nothing is drawn until
// RunToIdle or RunToEnd plays the script, so whatever a queued lambda captures by reference must
// still exist at that call. Expected screens are written out cell by cell, while LongListTest
// builds its own by drawing the lines past the fifteenth author itself. Tests of refused numbers
// look at the exit code, the error text and the files left behind.
struct Author {
  std::string name, share, balance;  // the lines as they stand in the file
};

std::string RecordText(const std::string& project, const std::string& price, const std::string& pieces,
                       const std::vector<Author>& authors) {
  std::string text = project + "\r\n" + price + "\r\n" + pieces + "\r\n";
  for (const Author& a : authors) text += "\r\n" + a.name + "\r\n" + a.share + "\r\n" + a.balance + "\r\n";
  return text;
}

// The share is 60 in exponent form with its leading space, which the view shows as 60.000 %.
const std::vector<Author> JanNovak = {{"Jan Novak", " 6.00000000000000E+0001", "16560"}};

// "Runtime error NNN at XXXX:XXXX." and CR LF, with upper-case hexadecimal digits.
bool IsErrorLine(const std::string& line, int code) {
  const std::string start = "Runtime error " + std::to_string(code) + " at ";
  // The 12 characters after the start are the location, 4 + 1 + 4, and the period with CR LF, 3.
  // For code 106 the start has 21 characters, so the line must have 33. Checking the size first
  // keeps both substr calls within the string.
  if (line.size() != start.size() + 12 || line.compare(0, start.size(), start) != 0) return false;
  const std::string location = line.substr(start.size(), 9);
  for (size_t i = 0; i < location.size(); ++i) {
    // The character functions are undefined for negative values, which a plain char above 127 can
    // have.
    const auto c = static_cast<unsigned char>(location[i]);
    // Position 4 must be the colon; the other eight must be hexadecimal digits. isxdigit also
    // accepts a to f, so the islower test is what refuses them.
    if (i == 4 ? c != ':' : !std::isxdigit(c) || std::islower(c)) return false;
  }
  return line.substr(start.size() + 9) == ".\r\n";
}

// Shared steps for the tests of the view. LongListTest derives from it and opens its records the
// same way.
class RecordViewTest : public ScenarioTest {
 protected:
  // F3 and ENTER on the only record: the view is then drawn.
  void OpenView(const std::string& record) {
    // Repeated calls write to the same name, so a test that loops over cases still has a single
    // record, and ENTER needs no cursor movement to choose it. The record must be written before
    // the script runs, since F3 reads it from the disk.
    WriteFileBytes("DISKY/ATLAS", record);
    console.F(3).Enter();
  }
  // The view's frame below its header and its hint bar.
  static ::testing::AssertionResult ViewIsShown() {
    ::testing::AssertionResult frame = Shows(TheScreen, Layer::Text, Area::Row(5).Columns(2, 79),
                                             {"╠════════════════════════════════════════════════════════════════════════════╣"});
    // Returned at once so that the failure message shows the row that differs. Row 4 is left to
    // the callers, because the header depends on the record.
    if (!frame) return frame;
    return Shows(TheScreen, Layer::Text, Area::Row(25),
                 {"ENTER Zavri   F7 Vynuluj platy a uloz pro tisk                                  "});
  }
};

TEST_F(RecordViewTest, TheExampleRecordIsShownWithItsColours) {
  OpenView(RecordText("Atlas", "150", "2", JanNovak));
  console.Then([&] {
    EXPECT_TEXT(Screen(), Area::Whole(),
                " Tivorka platy                                     5.3.2025   Streda   09:05:03 ",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒╔════════════════════════════════════════════════════════════════════════════╗▒",
                "▒║ Atlas (150,- Kc/kus) 2ks -> ZISK: 300,- Kc                                 ║▒",
                "▒╠════════════════════════════════════════════════════════════════════════════╣▒",
                "▒║Jmeno a prijmeni                                Podil              Vydelek  ║▒",
                "▒║Jan Novak                                      60.000 %           16560 Kc  ║▒",
                "▒║                                                                            ║▒",
                "▒║                                                                            ║▒",
                "▒║                                                                            ║▒",
                "▒║                                                                            ║▒",
                "▒║                                                                            ║▒",
                "▒║                                                                            ║▒",
                "▒║                                                                            ║▒",
                "▒║                                                                            ║▒",
                "▒║                                                                            ║▒",
                "▒║                                                                            ║▒",
                "▒║                                                                            ║▒",
                "▒║                                                                            ║▒",
                "▒║                                                                            ║▒",
                "▒║                                                                            ║▒",
                "▒║                                                                            ║▒",
                "▒╚════════════════════════════════════════════════════════════════════════════╝▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "ENTER Zavri   F7 Vynuluj platy a uloz pro tisk                                  ");
    // One character stands for one cell. In the author's row colour 6 covers just the written
    // cells: nine for the name, eight for "60.000 %" and eight for "16560 Kc". The gaps between
    // them keep 0, because moving the cursor across a cell does not colour it. In the header the
    // colour changes between the price and the pieces.
    EXPECT_FG(Screen(), Area::Rows(3, 23).Columns(2, 79),
              "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
              "F0555555555555555555555EEEEEEEEEEEEEEEEEEEEE000000000000000000000000000000000F",
              "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
              "F0000000000000000000000000000000000000000000000000000000000000000000000000000F",
              "F6666666660000000000000000000000000000000000000066666666000000000006666666600F",
              "F0000000000000000000000000000000000000000000000000000000000000000000000000000F",
              "F0000000000000000000000000000000000000000000000000000000000000000000000000000F",
              "F0000000000000000000000000000000000000000000000000000000000000000000000000000F",
              "F0000000000000000000000000000000000000000000000000000000000000000000000000000F",
              "F0000000000000000000000000000000000000000000000000000000000000000000000000000F",
              "F0000000000000000000000000000000000000000000000000000000000000000000000000000F",
              "F0000000000000000000000000000000000000000000000000000000000000000000000000000F",
              "F0000000000000000000000000000000000000000000000000000000000000000000000000000F",
              "F0000000000000000000000000000000000000000000000000000000000000000000000000000F",
              "F0000000000000000000000000000000000000000000000000000000000000000000000000000F",
              "F0000000000000000000000000000000000000000000000000000000000000000000000000000F",
              "F0000000000000000000000000000000000000000000000000000000000000000000000000000F",
              "F0000000000000000000000000000000000000000000000000000000000000000000000000000F",
              "F0000000000000000000000000000000000000000000000000000000000000000000000000000F",
              "F0000000000000000000000000000000000000000000000000000000000000000000000000000F",
              "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
    // The background is the same under the frame, the text and the blanks, so a single piece
    // written with another background would show up here.
    EXPECT_BG(Screen(), Area::Rows(3, 23).Columns(2, 79),
              "777777777777777777777777777777777777777777777777777777777777777777777777777777",
              "777777777777777777777777777777777777777777777777777777777777777777777777777777",
              "777777777777777777777777777777777777777777777777777777777777777777777777777777",
              "777777777777777777777777777777777777777777777777777777777777777777777777777777",
              "777777777777777777777777777777777777777777777777777777777777777777777777777777",
              "777777777777777777777777777777777777777777777777777777777777777777777777777777",
              "777777777777777777777777777777777777777777777777777777777777777777777777777777",
              "777777777777777777777777777777777777777777777777777777777777777777777777777777",
              "777777777777777777777777777777777777777777777777777777777777777777777777777777",
              "777777777777777777777777777777777777777777777777777777777777777777777777777777",
              "777777777777777777777777777777777777777777777777777777777777777777777777777777",
              "777777777777777777777777777777777777777777777777777777777777777777777777777777",
              "777777777777777777777777777777777777777777777777777777777777777777777777777777",
              "777777777777777777777777777777777777777777777777777777777777777777777777777777",
              "777777777777777777777777777777777777777777777777777777777777777777777777777777",
              "777777777777777777777777777777777777777777777777777777777777777777777777777777",
              "777777777777777777777777777777777777777777777777777777777777777777777777777777",
              "777777777777777777777777777777777777777777777777777777777777777777777777777777",
              "777777777777777777777777777777777777777777777777777777777777777777777777777777",
              "777777777777777777777777777777777777777777777777777777777777777777777777777777",
              "777777777777777777777777777777777777777777777777777777777777777777777777777777");
    EXPECT_TRUE(ViewIsShown());
    EXPECT_FALSE(State.recordFile.IsOpen()) << "the record is closed while the view waits";
  });
  console.Enter();
  RunToIdle();
  EXPECT_TRUE(MainScreenIsBack());
  EXPECT_EQ(ReadFileBytes("DISKY/ATLAS"), RecordText("Atlas", "150", "2", JanNovak)) << "the view writes nothing";
  // The directory is listed as well, so that an extra file left beside the record would be
  // noticed.
  EXPECT_EQ(DirectoryNames("DISKY"), std::vector<std::string>{"ATLAS"});
}

// The start column comes from the length of the value rounded to an integer, while the text comes
// from the value itself, and the two can round differently. A balance of 2.5 counts as 2, one
// digit, yet is written as 3. A share of 9.5 counts as 10, two digits, so 9.500 starts one column
// further left than 9.400. A minus sign counts as a digit when the rounded value has one: -5 takes
// two places, but -0.4 rounds to 0, takes one, and its text "-0 Kc" ends one column further right.
TEST_F(RecordViewTest, SharesAndBalancesArePlacedByTheDigitsOfTheRoundedValue) {
  struct Case {
    std::string share, balance;  // as they stand in the file
    std::string row;             // columns 3 to 78 of the author's row
  } cases[] = {
      {"60", "16560", "A0                                             60.000 %           16560 Kc  "},
      {"9.4", "0", "A1                                              9.400 %               0 Kc  "},
      // Rounds to 10: one column further left.
      {"9.5", "9.5", "A2                                             9.500 %               10 Kc  "},
      // Rounds to 8 and 2: ties go to the even neighbour.
      {"8.5", "2.5", "A3                                              8.500 %               3 Kc  "},
      {"99.4", "3.5", "A4                                             99.400 %               4 Kc  "},
      // Rounds to 100.
      {"99.7", "99.7", "A5                                            99.700 %              100 Kc  "},
      {"-5", "-5", "A6                                             -5.000 %              -5 Kc  "},
      // Rounds to 0, written with its sign.
      {"0", "-0.4", "A7                                              0.000 %               -0 Kc "},
      {"100", "2147483647", "A8                                            100.000 %      2147483647 Kc  "},
      // Rounds to 0, not to -1.
      {"-0.5", "-0.5", "A9                                              -0.500 %              -1 Kc "},
  };
  std::vector<Author> authors;
  // The size is read before the new author is added, so the names run from A0 and match the
  // expected rows.
  for (const Case& c : cases) authors.push_back({"A" + std::to_string(authors.size()), c.share, c.balance});
  OpenView(RecordText("Atlas", "150", "0", authors));
  console.Then([&] {
    // The list begins on screen row 7, below the heading, and each of these short names takes one
    // row.
    int row = 7;
    for (const Case& c : cases) {
      EXPECT_TEXT(Screen(), Area::Row(row).Columns(3, 78), c.row) << c.share << " / " << c.balance;
      ++row;
    }
  });
  RunToIdle();
}

// The list has 16 rows, 7 to 22, and each line ends by moving to the next row. After 15 authors
// the cursor is on row 22 and nothing has scrolled; the sixteenth line fills that row and its line
// end pushes the first author out. From then on the first visible author is the count less 14: 2
// for 16 authors, 6 for 20.
TEST_F(RecordViewTest, PastFifteenAuthorsTheListScrolls) {
  struct Case {
    int count;
    std::vector<std::string> list;  // rows 6 to 23, columns 2 to 14
  } cases[] = {
      {15,
       {
           "║Jmeno a prij",
           "║Autor 1     ",
           "║Autor 2     ",
           "║Autor 3     ",
           "║Autor 4     ",
           "║Autor 5     ",
           "║Autor 6     ",
           "║Autor 7     ",
           "║Autor 8     ",
           "║Autor 9     ",
           "║Autor 10    ",
           "║Autor 11    ",
           "║Autor 12    ",
           "║Autor 13    ",
           "║Autor 14    ",
           "║Autor 15    ",
           "║            ",
           "╚════════════"}},
      {16,
       {
           "║Jmeno a prij",
           "║Autor 2     ",
           "║Autor 3     ",
           "║Autor 4     ",
           "║Autor 5     ",
           "║Autor 6     ",
           "║Autor 7     ",
           "║Autor 8     ",
           "║Autor 9     ",
           "║Autor 10    ",
           "║Autor 11    ",
           "║Autor 12    ",
           "║Autor 13    ",
           "║Autor 14    ",
           "║Autor 15    ",
           "║Autor 16    ",
           "║            ",
           "╚════════════"}},
      {20,
       {
           "║Jmeno a prij",
           "║Autor 6     ",
           "║Autor 7     ",
           "║Autor 8     ",
           "║Autor 9     ",
           "║Autor 10    ",
           "║Autor 11    ",
           "║Autor 12    ",
           "║Autor 13    ",
           "║Autor 14    ",
           "║Autor 15    ",
           "║Autor 16    ",
           "║Autor 17    ",
           "║Autor 18    ",
           "║Autor 19    ",
           "║Autor 20    ",
           "║            ",
           "╚════════════"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<Author> authors;
    for (int i = 1; i <= c.count; ++i) authors.push_back({"Autor " + std::to_string(i), "5", std::to_string(i)});
    OpenView(RecordText("Atlas", "150", "0", authors));
    console.Then([&] {
      // Thirteen columns are enough to tell the authors apart by number; the full width is
      // compared just for the two lowest rows.
      EXPECT_TEXT(Screen(), Area::Rows(6, 23).Columns(2, 14), c.list);
      // Row 22 is empty and the box stays whole.
      EXPECT_TEXT(Screen(), Area::Rows(22, 23).Columns(2, 79),
                  "║                                                                            ║",
                  "╚════════════════════════════════════════════════════════════════════════════╝");
      EXPECT_BG(Screen(), Area::Rows(22, 23).Columns(2, 79),
                "777777777777777777777777777777777777777777777777777777777777777777777777777777",
                "777777777777777777777777777777777777777777777777777777777777777777777777777777");
    });
    // Has to stay inside the loop, because the queued check refers to this round's case.
    RunToIdle();
  }
}

// A list that runs on past its window: the program draws only the lines that
// can still be seen; the screen must be the one that drawing every line gives.
// The reference is the view of the first 15 authors (which fill the window
// but for its last row), with every further line drawn on it here, as the
// view draws one. Names of every length, also wrapping over several rows, with
// bell, backspace and line feed codes in them.
class LongListTest : public RecordViewTest {
 protected:
  // Authors taken from the program's own drawing; those from this index on are drawn by DrawLine.
  static constexpr int Shown = 15;

  // Names of one row only, when `oneRow`.
  static std::vector<Author> SeededAuthors(int count, uint64_t seed, bool oneRow = false) {
    // The standard fixes the output of this generator for a given seed, and the values are reduced
    // with % instead of a distribution, whose results may differ between libraries. A failing list
    // can therefore be produced again from its seed. Adding, removing or reordering a draw changes
    // the authors that follow it.
    std::mt19937_64 random(seed);
    std::vector<Author> authors;
    for (int i = 0; i < count; ++i) {
      const int kind = oneRow ? 2 : static_cast<int>(random() % 10);
      // Kind 0 gives 70 to 81 characters, around the list's width of 76 where a name begins to
      // wrap. Kind 1 gives 0 to 255, which can take several rows or be empty. The other kinds give
      // 0 to 29, which leaves the name short of the share column.
      const size_t length = kind == 0 ? 70 + random() % 12 : kind == 1 ? random() % 256 : random() % 30;
      std::string name(length, ' ');
      for (char& c : name)
        c = !oneRow && random() % 40 == 0 ? "\a\b\n"[random() % 3] : static_cast<char>('a' + random() % 26);
      // The draw is made signed before the subtraction; as an unsigned number it would wrap round
      // instead of going below zero. Balances run from -125000 to 125000 in steps of an eighth: a
      // draw of 1000004 gives 4 / 8 = 0.5. Two decimals are then kept in the file text.
      const long double balance = static_cast<long double>(static_cast<int64_t>(random() % 2000001) - 1000000) / 8;
      // The share lies between 0 and 99.999 in steps of a thousandth.
      authors.push_back({name, ExponentForm(static_cast<long double>(random() % 100000) / 1000), FixedForm(balance, 2)});
    }
    return authors;
  }

  // Reads a field as the number the view works with, narrowed to the 6-byte real so that the
  // reference has the same precision. Both results are used without a test, so the word must be a
  // number that fits. Callers must not pass a word meant to fail; DrawLine leaves such a field out
  // through `parts`.
  static Real6 ValueOf(const std::string& word) {
    const size_t start = word.find_first_not_of(' ');
    // The exponent form starts with a space, which is skipped before parsing. With nothing but
    // spaces, or an empty word, the search gives npos and the word is passed whole.
    return *TryToReal6(*ParseRealWord(std::string_view(word).substr(start == std::string::npos ? 0 : start)));
  }
  // Counts the characters of the rounded integer, a minus sign included: 60 gives 2, 9.5 gives 2
  // through 10, -5 gives 2, and -0.5 gives 1 through 0.
  static int Digits(const Real6& x) { return static_cast<int>(IntegerText(RoundedToInt32(x.Value())).size()); }

  // One author's line on a screen whose window is the list: as much of it as
  // `parts` says (1 the name, 2 and the share, 3 all).
  static void DrawLine(CellScreen& screen, const Author& a, int parts = 3) {
    // Long names wrap here, and the codes inside them ring, step back or move down, so the
    // cursor's row can change before the share is placed.
    screen.PutText(a.name);
    // Returns before the share is parsed, which lets a line with an unreadable share be drawn up
    // to its name. The test of `parts` further down does the same for the balance.
    if (parts < 2) return;
    const Real6 share = ValueOf(a.share);
    // The row is asked for after the name was written, so the share stands on the row where the
    // name ended. Columns count from the window's left edge: a share of 60 starts at 50 - 2 = 48,
    // which is screen column 50.
    screen.MoveCursor(50 - Digits(share), screen.CursorRow());
    screen.PutText(FixedForm(share.Value(), 3) + " %");
    if (parts < 3) return;
    const Real6 balance = ValueOf(a.balance);
    // A balance of 16560 starts at 72 - 5 = 67, so its last digit falls in window column 71
    // whatever its length, as long as text and rounded value have equally many characters.
    screen.MoveCursor(72 - Digits(balance), screen.CursorRow());
    screen.PutText(FixedForm(balance.Value(), 0) + " Kc");
    // On the window's last row this scrolls the list up by one. A line cut short by `parts` does
    // not reach it, so the cursor stays on the failing line.
    screen.NewLine();
  }

  // The view of the first 15 authors, with the window and the cursor where
  // the list left them.
  CellScreen FirstFifteen(const std::vector<Author>& authors) {
    CellScreen screen;
    // There must be at least 15 authors, or the end iterator lies beyond the vector. The header
    // values are the ones used for the full record, so the rows above the list agree as well.
    OpenView(RecordText("Atlas", "150", "2", {authors.begin(), authors.begin() + Shown}));
    // The screen is copied while the view is open; the ENTER after it closes the view.
    console.Then([&] { screen = Screen(); }).Enter();
    RunToIdle();
    // The view draws its hint bar outside the list, so colours, window and cursor are set again
    // for DrawLine. The window is 76 columns by 16 rows. The cursor belongs at the start of row
    // 16: fifteen line ends reach it from row 1, and wrapped names scroll the list but leave the
    // cursor there.
    screen.SetTextColor(Palette::ViewAuthors);
    screen.SetBackColor(Palette::BoxBack);
    screen.SetWindow(3, 7, 78, 22);
    screen.MoveCursor(1, 16);
    return screen;
  }

  // Compares characters, foreground and background separately, so a line with the right text in a
  // wrong colour is found. Rows 3 to 23 are the box with its frame; the title row with its clock
  // stays out. Bells are left to SameView, because the payout test compares them as differences.
  static ::testing::AssertionResult SameCells(const CellScreen& shown, const CellScreen& drawn) {
    for (Layer layer : {Layer::Text, Layer::Fg, Layer::Bg}) {
      const std::string a = PictureText(shown, layer, Area::Rows(3, 23)), b = PictureText(drawn, layer, Area::Rows(3, 23));
      if (a != b) return ::testing::AssertionFailure() << "shown:\n" << a << "\nevery line drawn:\n" << b;
    }
    return ::testing::AssertionSuccess();
  }
  static ::testing::AssertionResult SameView(const CellScreen& shown, const CellScreen& drawn) {
    if (::testing::AssertionResult cells = SameCells(shown, drawn); !cells) return cells;
    // A name that scrolls out of sight still rings its bells, so lines the program does not draw
    // must be counted too.
    if (shown.Bells() != drawn.Bells())
      return ::testing::AssertionFailure() << shown.Bells() << " bells rung, " << drawn.Bells() << " when every line is drawn";
    return ::testing::AssertionSuccess();
  }
};

TEST_F(LongListTest, TheScreenIsTheOneEveryLineDrawnGives) {
  // 16 is the first count that scrolls, 31 to 35 lie around two windows of 16 rows, and 120 and
  // 700 leave long stretches of lines that are never seen.
  for (int count : {16, 17, 31, 32, 33, 34, 35, 48, 120, 700}) {
    SCOPED_TRACE(count);
    const std::vector<Author> authors = SeededAuthors(count, static_cast<uint64_t>(count));
    // Comes before the full record is opened, since it writes its own shorter record under the
    // same name and runs the program once.
    CellScreen drawn = FirstFifteen(authors);
    for (int i = Shown; i < count; ++i) DrawLine(drawn, authors[static_cast<size_t>(i)]);
    OpenView(RecordText("Atlas", "150", "2", authors));
    console.Then([&] { EXPECT_TRUE(SameView(Screen(), drawn)); }).Enter();
    RunToIdle();
  }
}

// The program must stop with the list as it stood at the failing field: the lines before it, the
// parts of its own line already written, and nothing of the authors after it. Words that are no
// number give 106; numbers beyond the 6-byte real, such as 1e39, give 205.
TEST_F(LongListTest, AFailureFarDownTheListStopsOnTheScreenDrawnSoFar) {
  struct Case {
    int at;          // the author whose line fails, from 0
    bool share;      // in its share (else in its balance)
    const char* word;
    int code;
    bool oneRow;     // every line one row: the window then holds the 16 lines before it
  } cases[] = {{15, true, "x", 106, false},     {40, true, "1e39", 205, false}, {41, false, "5.5.", 106, false},
               {300, false, "-1e40", 205, false}, {40, true, "x", 106, true},     {41, false, "1e39", 205, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    // Twenty authors follow the failing one at most less itself, so drawing past the failure would
    // change the screen. The failing index is 15 or more, which keeps the bad word out of the
    // record FirstFifteen opens.
    std::vector<Author> authors = SeededAuthors(c.at + 20, static_cast<uint64_t>(c.at), c.oneRow);
    (c.share ? authors[static_cast<size_t>(c.at)].share : authors[static_cast<size_t>(c.at)].balance) = c.word;
    CellScreen drawn = FirstFifteen(authors);
    for (int i = Shown; i < c.at; ++i) DrawLine(drawn, authors[static_cast<size_t>(i)]);
    // A failing share leaves the name on the screen, a failing balance the name and the share.
    // These values of `parts` also keep ValueOf away from the bad word.
    DrawLine(drawn, authors[static_cast<size_t>(c.at)], c.share ? 1 : 2);
    OpenView(RecordText("Atlas", "150", "2", authors));
    // The error ends the program, so the script has no key to close the view.
    ProgramExit end = RunToEnd();
    EXPECT_EQ(end.code, c.code);
    EXPECT_TRUE(IsErrorLine(end.output, c.code)) << end.output;
    EXPECT_TRUE(SameView(Screen(), drawn));
  }
}

// After F7 the view is drawn without reading the record again: it must be the
// view that reading the new record gives, which any other key then draws.
// Lists of every length around the window's edges and far past them, names
// wrapping and holding bell, backspace and line feed codes, balances paid
// and kept, a record whose lines end with LF alone; the screen, the bells
// each drawing rings, the cursor and the program's state compared.
TEST_F(LongListTest, AfterAPayoutTheViewIsTheOneTheNewRecordGives) {
  struct Case {
    int authors;
    const char* project;
    const char* end;  // what follows the last block
    bool lfAlone = false;
  } cases[] = {{1, "Atlas", ""},   {3, "Atlas", ""},  {15, "Atlas", ""}, {16, "Atlas", ""},
               {17, "Atlas", ""},  {33, "Atlas", ""}, {34, "Atlas", ""}, {35, "Atlas", "\r\n"},
               {700, "Atlas", ""}, {0, "Atlas", ""},  {40, "Atlas", "", true},
               {20, "Projekt o sedmdesati ctyrech znacich v jedne radce hlavicky, az k jejimu konci", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.authors);
    // When lines end with LF alone, a line feed inside a name would split it into two lines of the
    // record, so these names are kept to letters. With CR LF endings the names may hold them.
    const std::vector<Author> authors = SeededAuthors(c.authors, static_cast<uint64_t>(c.authors) + 7, c.lfAlone);
    // The extra CR LF in one case adds a blank line after the last block, which the view shows as
    // one more, empty author.
    std::string record = RecordText(c.project, "150", "2.5", authors) + c.end;
    if (c.lfAlone) record = std::regex_replace(record, std::regex("\r\n"), "\n");
    OpenView(record);
    struct Drawn {
      CellScreen screen;
      uint64_t bells = 0;
      std::string lineBuffer;
      Real6 currentValue;
    };
    Drawn before, paid, read;
    auto take = [&](Drawn& d) {
      d.screen = Screen();
      d.bells = Screen().Bells();
      d.lineBuffer = State.lineBuffer;
      d.currentValue = State.currentValue;
    };
    // The order matters: F7 pays out and draws from what it holds, then the space bar makes the
    // view read the rewritten record and draw again. The state is taken after each drawing, before
    // the next key can change it.
    console.Then([&] { take(before); }).F(7).Then([&] { take(paid); }).Space().Then([&] { take(read); }).Enter();
    RunToIdle();
    EXPECT_TRUE(SameCells(paid.screen, read.screen));
    // The bell count keeps growing through the run, so each drawing's share is the difference from
    // the count before it. Suppose it goes from 4 to 7 at F7: the space bar must then bring it to
    // 10.
    EXPECT_EQ(paid.bells - before.bells, read.bells - paid.bells);
    EXPECT_EQ(paid.screen.CursorScreenColumn(), read.screen.CursorScreenColumn());
    EXPECT_EQ(paid.screen.CursorScreenRow(), read.screen.CursorScreenRow());
    EXPECT_EQ(paid.screen.Attribute(), read.screen.Attribute());
    EXPECT_EQ(paid.lineBuffer, read.lineBuffer);
    EXPECT_EQ(paid.currentValue, read.currentValue);
    // The new content is shown, not the old: the first balance of 10 Kc or
    // more is shown as 0 Kc.
    for (size_t i = 0; i < authors.size() && i < Shown; ++i) {
      if (ValueOf(authors[i].balance).Value() < 10) continue;
      // The whole window is searched, since the author may stand on a different row or have
      // scrolled away. The space before the 0 keeps "10 Kc" and "-0 Kc" from matching. A list
      // without a balance of 10 or more, such as the empty one, gets no such check.
      EXPECT_NE(PictureText(paid.screen, Layer::Text, Area::Rows(7, 22)).find(" 0 Kc"), std::string::npos);
      break;
    }
  }
}

TEST_F(RecordViewTest, TheHeaderRowWrapsAtItsLastColumn) {
  // The header is the name and 37 more characters here.
  struct Case {
    size_t nameLength;
    std::string row4;  // columns 2 to 79
  } cases[] = {
      {36, "║ XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX (150,- Kc/kus) 2ks -> ZISK: 300,- Kc  ║"},
      // Exactly 74: the wrap leaves the row empty.
      {37, "║                                                                            ║"},
      // Only what was written after the wrap.
      {38, "║ c                                                                          ║"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameLength);
    // The rest of the header, from " (150" to the last "Kc", is 37 characters. A name of 36 makes
    // 73 and fits; 37 makes 74 and the wrap comes with the last character; 38 makes 75, so the
    // final c is written after the wrap and is what remains.
    OpenView(RecordText(std::string(c.nameLength, 'X'), "150", "2", JanNovak));
    console.Then([&] {
      EXPECT_TEXT(Screen(), Area::Row(4).Columns(2, 79), c.row4);
      // The wrap must stay within row 4 and leave the frame below it and the hint bar whole.
      EXPECT_TRUE(ViewIsShown());
    });
    RunToIdle();
  }
}

// 65535 times 999999999999 is 65534999999934465, an odd number above 2 to the power 53, so a
// double could not hold it and the last digit would change. The product needs 56 bits, which fit
// the 64-bit mantissa of the extended format.
TEST_F(RecordViewTest, TheGrossProfitIsExactInExtendedPrecision) {
  OpenView(RecordText("P", "65535", "999999999999", JanNovak));
  console.Then([&] {
    EXPECT_TEXT(Screen(), Area::Row(4).Columns(2, 79),
                "║ P (65535,- Kc/kus) 999999999999ks -> ZISK: 65534999999934465,- Kc          ║");
  });
  RunToIdle();
}

// A missing author's name reads as empty and the numbers as 0, and the view still draws the line.
// This happens when the record stops after its header and when a blank line after the last author
// opens another block.
TEST_F(RecordViewTest, ARecordEndingEarlyShowsAnEmptyAuthor) {
  struct Case {
    const char* what;
    std::string record;
    std::vector<std::string> rows;  // rows 4 to 9, columns 2 to 79
  } cases[] = {
      {"ends after its header",
       CrLfLines({"Atlas", "150", "2"}),
       {
           "║ Atlas (150,- Kc/kus) 2ks -> ZISK: 300,- Kc                                 ║",
           "╠════════════════════════════════════════════════════════════════════════════╣",
           "║Jmeno a prijmeni                                Podil              Vydelek  ║",
           "║                                                0.000 %               0 Kc  ║",
           "║                                                                            ║",
           "║                                                                            ║"}},
      {"one blank line at its end",
       RecordText("Atlas", "150", "2", JanNovak) + "\r\n",
       {
           "║ Atlas (150,- Kc/kus) 2ks -> ZISK: 300,- Kc                                 ║",
           "╠════════════════════════════════════════════════════════════════════════════╣",
           "║Jmeno a prijmeni                                Podil              Vydelek  ║",
           "║Jan Novak                                      60.000 %           16560 Kc  ║",
           "║                                                0.000 %               0 Kc  ║",
           "║                                                                            ║"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenView(c.record);
    console.Then([&] { EXPECT_TEXT(Screen(), Area::Rows(4, 9).Columns(2, 79), c.rows); });
    RunToIdle();
  }
}

TEST_F(RecordViewTest, EveryKeyButEnterRedrawsFromTheFile) {
  OpenView(RecordText("Atlas", "150", "2", JanNovak));
  // Before each key the record changes on the disk; the view shows the change.
  int pieces = 2;
  // Runs as a step of the script, so the record changes between two keys. The counter is captured
  // by reference and thus shared with expectPieces.
  auto changeRecord = [&] {
    ++pieces;
    WriteFileBytes("DISKY/ATLAS", RecordText("Atlas", "150", std::to_string(pieces), JanNovak));
  };
  // The header after 3, 4, ... 7 pieces.
  const std::vector<std::string> headers = {
      "║ Atlas (150,- Kc/kus) 3ks -> ZISK: 450,- Kc                                 ║",
      "║ Atlas (150,- Kc/kus) 4ks -> ZISK: 600,- Kc                                 ║",
      "║ Atlas (150,- Kc/kus) 5ks -> ZISK: 750,- Kc                                 ║",
      "║ Atlas (150,- Kc/kus) 6ks -> ZISK: 900,- Kc                                 ║",
      "║ Atlas (150,- Kc/kus) 7ks -> ZISK: 1050,- Kc                                ║",
  };
  auto expectPieces = [&] {
    EXPECT_TRUE(ViewIsShown());
    // The first change makes 3 pieces, hence the offset: 5 pieces take the third header, 5 * 150 =
    // 750. With at(), a count outside the list throws instead of reading past its end.
    EXPECT_TEXT(Screen(), Area::Row(4).Columns(2, 79), headers.at(static_cast<size_t>(pieces - 3)));
  };
  // Each line of the script changes the record, presses one key and checks the header. The five
  // keys are Esc, a letter, an arrow with its extended code, a function key without a use here,
  // and the space bar.
  console.Then(changeRecord).Esc().Then(expectPieces);
  console.Then(changeRecord).Type("x").Then(expectPieces);
  console.Then(changeRecord).Extended(Scan::Up).Then(expectPieces);
  console.Then(changeRecord).F(5).Then(expectPieces);
  console.Then(changeRecord).Space().Then(expectPieces);
  console.Enter();
  RunToIdle();
  // From 2, five changes lead to 7, which shows that the script was played to its end and no step
  // was skipped.
  EXPECT_EQ(pieces, 7);
  EXPECT_TRUE(MainScreenIsBack());
}

TEST_F(RecordViewTest, F7PaysOutAndShowsTheRewrittenRecord) {
  const std::string before = RecordText("Atlas", "150", "2", {{"Jan Novak", " 6.00000000000000E+0001", "16560"},
                                                              {"Eva Mala", " 4.00000000000000E+0001", "5"}});
  // Joins the characters and the foreground colours of the box into one string, so a single
  // comparison covers both.
  auto view = [&] {
    return PictureText(Screen(), Layer::Text, Area::Rows(3, 23)) + PictureText(Screen(), Layer::Fg, Area::Rows(3, 23));
  };
  std::string afterF7;
  OpenView(before);
  console.F(7).Then([&] {
    EXPECT_TRUE(ViewIsShown());
    afterF7 = view();
  });
  console.Enter();
  RunToIdle();
  EXPECT_TRUE(MainScreenIsBack());
  EXPECT_TRUE(FileExists("print.txt"));
  // Stops the test here if the record is unchanged, because comparing the two views would then say
  // nothing about the payout.
  ASSERT_NE(ReadFileBytes("DISKY/ATLAS"), before) << "the payout rewrote the record";

  // The view after F7 is the view of the rewritten record.
  std::string fresh;
  // Presses the keys directly instead of calling OpenView, which would write the old record over
  // the one the payout produced.
  console.F(3).Enter().Then([&] { fresh = view(); });
  RunToIdle();
  EXPECT_EQ(afterF7, fresh);
  // Two blank or broken views would also be equal, so a known name is looked for.
  EXPECT_NE(afterF7.find("Jan Novak"), std::string::npos);
}

TEST_F(RecordViewTest, ADamagedAuthorLineIsNamedWithItsFileAndLine) {
  std::vector<Author> many(40, JanNovak[0]);
  // The word ends in the letter O, not in a zero.
  many[30].share = "6O";  // far down: its line is kept, not drawn, when it fails
  struct Case {
    const char* what;
    std::string record;
    int code;
    std::string said;  // on standard error, after the runtime error line
  } cases[] = {
      {"share", RecordText("Atlas", "150", "2", {{"Jan Novak", "33,3", "0"}}), 106,
       "tvkplaty: DISKY/ATLAS line 6: \"33,3\" is not a number (run tvkplaty check DISKY/ATLAS)\n"},
      {"balance of the second author", RecordText("Atlas", "150", "2", {JanNovak[0], {"Eva", "5", "12x"}}), 106,
       "tvkplaty: DISKY/ATLAS line 11: \"12x\" is not a number (run tvkplaty check DISKY/ATLAS)\n"},
      {"share beyond the 6-byte real", RecordText("Atlas", "150", "2", {{"Jan Novak", "1e39", "0"}}), 205,
       "tvkplaty: DISKY/ATLAS line 6: \"1e39\" is too large to keep (run tvkplaty check DISKY/ATLAS)\n"},
      {"balance beyond the 6-byte real", RecordText("Atlas", "150", "2", {{"Jan Novak", "60", "-1e40"}}), 205,
       "tvkplaty: DISKY/ATLAS line 7: \"-1e40\" is too large to keep (run tvkplaty check DISKY/ATLAS)\n"},
      {"share of the 31st author", RecordText("Atlas", "150", "2", many), 106,
       "tvkplaty: DISKY/ATLAS line 126: \"6O\" is not a number (run tvkplaty check DISKY/ATLAS)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenView(c.record);
    ProgramExit end = RunToEnd();
    EXPECT_EQ(end.code, c.code);
    EXPECT_TRUE(IsErrorLine(end.output, c.code)) << end.output;
    // Compared in full, so a second message or a missing line end would fail too.
    EXPECT_EQ(end.said, c.said);
  }
}

// A bad field in the header or in an author's block ends the program with its runtime error,
// before anything on the disk has changed.
TEST_F(RecordViewTest, ARefusedNumberEndsTheProgramAndWritesNothing) {
  struct Case {
    const char* what;
    std::string record;
    int code;
  } cases[] = {
      {"price", RecordText("Atlas", "1,5", "2", JanNovak), 106},
      {"pieces", RecordText("Atlas", "150", "x2", JanNovak), 106},
      {"share", RecordText("Atlas", "150", "2", {{"Jan Novak", "33,3", "0"}}), 106},
      {"balance", RecordText("Atlas", "150", "2", {{"Jan Novak", "60", "12abc"}}), 106},
      {"second author", RecordText("Atlas", "150", "2", {JanNovak[0], {"Eva", "5.", "1e"}}), 106},
      {"beyond the 6-byte real", RecordText("Atlas", "150", "2", {{"Jan Novak", "1e39", "0"}}), 205},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenView(c.record);
    ProgramExit end = RunToEnd();
    EXPECT_EQ(end.code, c.code);
    EXPECT_TRUE(IsErrorLine(end.output, c.code)) << end.output;
    // The record is compared byte for byte, and the checks after it see that no other file stands
    // beside it and that no print file was made.
    EXPECT_EQ(ReadFileBytes("DISKY/ATLAS"), c.record);
    EXPECT_EQ(DirectoryNames("DISKY"), std::vector<std::string>{"ATLAS"});
    EXPECT_FALSE(FileExists("print.txt"));
  }
}

}  // namespace
