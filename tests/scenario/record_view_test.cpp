// F3: the record view, drawn from the record file, and its keys.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "console/console.h"
#include "records/number_forms.h"
#include "shell/program_state.h"
#include "support/scenario.h"

namespace {

struct Author {
  std::string name, share, balance;  // the lines as they stand in the file
};

std::string RecordText(const std::string& project, const std::string& price, const std::string& pieces,
                       const std::vector<Author>& authors) {
  std::string text = project + "\r\n" + price + "\r\n" + pieces + "\r\n";
  for (const Author& a : authors) text += "\r\n" + a.name + "\r\n" + a.share + "\r\n" + a.balance + "\r\n";
  return text;
}

const std::vector<Author> JanNovak = {{"Jan Novak", " 6.00000000000000E+0001", "16560"}};

// Columns 3 to 78 of a list row: texts placed at screen columns, blanks elsewhere.
std::string ListRow(std::initializer_list<std::pair<int, std::string>> texts) {
  std::string row(76, ' ');
  for (const auto& [column, text] : texts) row.replace(static_cast<size_t>(column - 3), text.size(), text);
  return row;
}

// "Runtime error NNN at XXXX:XXXX." and CR LF, with upper-case hexadecimal digits.
bool IsErrorLine(const std::string& line, int code) {
  const std::string start = "Runtime error " + std::to_string(code) + " at ";
  if (line.size() != start.size() + 12 || line.compare(0, start.size(), start) != 0) return false;
  const std::string location = line.substr(start.size(), 9);
  for (size_t i = 0; i < location.size(); ++i) {
    const auto c = static_cast<unsigned char>(location[i]);
    if (i == 4 ? c != ':' : !std::isxdigit(c) || std::islower(c)) return false;
  }
  return line.substr(start.size() + 9) == ".\r\n";
}

class RecordViewTest : public ScenarioTest {
 protected:
  // F3 and ENTER on the only record: the view is then drawn.
  void OpenView(const std::string& record) {
    WriteFileBytes("DISKY/ATLAS", record);
    console.F(3).Enter();
  }
  bool MainScreenIsBack() const { return Cells(12, 30, 50) == Repeat("\u2592", 21) && Cells(25, 1, 14) == "F2 Novy Zaznam"; }
  bool ViewIsShown() const {
    return Cells(5, 2, 79) == "\u2560" + Repeat("\u2550", 76) + "\u2563" &&
           Cells(25, 1, 46) == "ENTER Zavri   F7 Vynuluj platy a uloz pro tisk";
  }
};

TEST_F(RecordViewTest, TheExampleRecordIsShownWithItsColours) {
  OpenView(RecordText("Atlas", "150", "2", JanNovak));
  console.Then([&] {
    EXPECT_EQ(Cells(3, 2, 79), "\u2554" + Repeat("\u2550", 76) + "\u2557");
    EXPECT_EQ(Cells(23, 2, 79), "\u255A" + Repeat("\u2550", 76) + "\u255D");
    for (int row : {4, 6, 7, 15, 22}) EXPECT_EQ(Cells(row, 2, 2) + Cells(row, 79, 79), "\u2551\u2551") << row;
    EXPECT_TRUE(ViewIsShown());
    EXPECT_EQ(FgRow(Screen(), 5).substr(1, 78), std::string(78, 'F'));
    for (int row = 3; row <= 23; ++row) EXPECT_EQ(BgRow(Screen(), row).substr(1, 78), std::string(78, '7')) << row;

    const std::string magenta = "Atlas (150,- Kc/kus) ", yellow = "2ks -> ZISK: 300,- Kc";
    EXPECT_EQ(Cells(4, 3, 78), " " + magenta + yellow + std::string(74 - 42, ' ') + " ");
    EXPECT_EQ(FgRow(Screen(), 4).substr(3, 42), std::string(21, '5') + std::string(21, 'E'));

    EXPECT_EQ(Cells(6, 3, 78), ListRow({{3, "Jmeno a prijmeni"}, {51, "Podil"}, {70, "Vydelek"}}));
    EXPECT_EQ(FgRow(Screen(), 6).substr(2, 16) + FgRow(Screen(), 6).substr(50, 5) + FgRow(Screen(), 6).substr(69, 7),
              std::string(28, '0'));

    // The name from column 3, the share from column 50, the balance from column 69.
    EXPECT_EQ(Cells(7, 3, 78), ListRow({{3, "Jan Novak"}, {50, "60.000 %"}, {69, "16560 Kc"}}));
    std::string fg = FgRow(Screen(), 7);
    EXPECT_EQ(fg.substr(2, 9) + fg.substr(49, 8) + fg.substr(68, 8), std::string(25, '6'));
    EXPECT_EQ(Cells(8, 3, 78), std::string(76, ' '));
    EXPECT_FALSE(State.recordFile.IsOpen()) << "the record is closed while the view waits";
  });
  console.Enter();
  RunToIdle();
  EXPECT_TRUE(MainScreenIsBack()) << ScreenDump(Screen());
  EXPECT_EQ(ReadFileBytes("DISKY/ATLAS"), RecordText("Atlas", "150", "2", JanNovak)) << "the view writes nothing";
  EXPECT_EQ(DirectoryNames("DISKY"), std::vector<std::string>{"ATLAS"});
}

TEST_F(RecordViewTest, SharesAndBalancesArePlacedByTheDigitsOfTheRoundedValue) {
  struct Case {
    std::string share, shareText;
    int shareColumn;
    std::string balance, balanceText;
    int balanceColumn;
  } cases[] = {
      {"60", "60.000 %", 50, "16560", "16560 Kc", 69},
      {"9.4", "9.400 %", 51, "0", "0 Kc", 73},
      {"9.5", "9.500 %", 50, "9.5", "10 Kc", 72},       // rounds to 10: one column further left
      {"8.5", "8.500 %", 51, "2.5", "3 Kc", 73},        // rounds to 8 and 2: ties go to the even neighbour
      {"99.4", "99.400 %", 50, "3.5", "4 Kc", 73},
      {"99.7", "99.700 %", 49, "99.7", "100 Kc", 71},   // rounds to 100
      {"-5", "-5.000 %", 50, "-5", "-5 Kc", 72},
      {"0", "0.000 %", 51, "-0.4", "-0 Kc", 73},        // rounds to 0, written with its sign
      {"100", "100.000 %", 49, "2147483647", "2147483647 Kc", 64},
      {"-0.5", "-0.500 %", 51, "-0.5", "-1 Kc", 73},     // rounds to 0, not to -1
  };
  std::vector<Author> authors;
  for (const Case& c : cases) authors.push_back({"A" + std::to_string(authors.size()), c.share, c.balance});
  OpenView(RecordText("Atlas", "150", "0", authors));
  console.Then([&] {
    int row = 7;
    for (const Case& c : cases) {
      EXPECT_EQ(Cells(row, 3, 78),
                ListRow({{3, authors[row - 7].name}, {c.shareColumn, c.shareText}, {c.balanceColumn, c.balanceText}}))
          << c.share << " / " << c.balance;
      ++row;
    }
  });
  RunToIdle();
}

TEST_F(RecordViewTest, PastFifteenAuthorsTheListScrolls) {
  for (int count : {15, 16, 20}) {
    SCOPED_TRACE(count);
    std::vector<Author> authors;
    for (int i = 1; i <= count; ++i) authors.push_back({"Autor " + std::to_string(i), "5", std::to_string(i)});
    OpenView(RecordText("Atlas", "150", "0", authors));
    console.Then([&] {
      const int first = count <= 15 ? 1 : count - 14;
      for (int row = 7; row <= 21; ++row)
        EXPECT_EQ(Cells(row, 3, 12), "Autor " + std::to_string(first + row - 7) + std::string(first + row - 7 < 10 ? 3 : 2, ' '));
      EXPECT_EQ(Cells(22, 3, 78), std::string(76, ' ')) << "row 22 is empty";
      EXPECT_EQ(BgRow(Screen(), 22).substr(2, 76), std::string(76, '7'));
      EXPECT_EQ(Cells(22, 2, 2) + Cells(23, 2, 2), "\u2551\u255A") << "the box stays whole";
    });
    RunToIdle();
  }
}

TEST_F(RecordViewTest, TheHeaderRowWrapsAtItsLastColumn) {
  // The header is the name and 37 more characters here.
  const std::string tail = " (150,- Kc/kus) 2ks -> ZISK: 300,- Kc";
  struct Case {
    size_t nameLength;
    std::string row4;  // columns 4 to 77
  } cases[] = {
      {36, std::string(36, 'X') + tail + " "},
      {37, std::string(74, ' ')},              // exactly 74: the wrap leaves the row empty
      {38, "c" + std::string(73, ' ')},        // only what was written after the wrap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameLength);
    OpenView(RecordText(std::string(c.nameLength, 'X'), "150", "2", JanNovak));
    console.Then([&] {
      EXPECT_EQ(Cells(4, 4, 77), c.row4);
      EXPECT_EQ(Cells(4, 2, 3) + Cells(4, 78, 79), "\u2551  \u2551");
      EXPECT_EQ(Cells(5, 2, 2), "\u2560");
    });
    RunToIdle();
  }
}

TEST_F(RecordViewTest, TheGrossProfitIsExactInExtendedPrecision) {
  OpenView(RecordText("P", "65535", "999999999999", JanNovak));
  console.Then([&] { EXPECT_EQ(Cells(4, 4, 68), "P (65535,- Kc/kus) 999999999999ks -> ZISK: 65534999999934465,- Kc"); });
  RunToIdle();
}

TEST_F(RecordViewTest, ARecordEndingEarlyShowsAnEmptyAuthor) {
  const std::string emptyAuthor = ListRow({{51, "0.000 %"}, {73, "0 Kc"}});
  struct Case {
    const char* what;
    std::string record;
    std::vector<std::string> rows;  // rows 7, 8, 9
  } cases[] = {
      {"ends after its header", CrLfLines({"Atlas", "150", "2"}), {emptyAuthor, std::string(76, ' '), std::string(76, ' ')}},
      {"one blank line at its end", RecordText("Atlas", "150", "2", JanNovak) + "\r\n",
       {ListRow({{3, "Jan Novak"}, {50, "60.000 %"}, {69, "16560 Kc"}}), emptyAuthor, std::string(76, ' ')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenView(c.record);
    console.Then([&] {
      EXPECT_EQ(Cells(4, 4, 45), "Atlas (150,- Kc/kus) 2ks -> ZISK: 300,- Kc");
      for (int row = 7; row <= 9; ++row) EXPECT_EQ(Cells(row, 3, 78), c.rows[row - 7]) << row;
    });
    RunToIdle();
  }
}

TEST_F(RecordViewTest, EveryKeyButEnterRedrawsFromTheFile) {
  OpenView(RecordText("Atlas", "150", "2", JanNovak));
  // Before each key the record changes on the disk; the view shows the change.
  int pieces = 2;
  auto changeRecord = [&] {
    ++pieces;
    WriteFileBytes("DISKY/ATLAS", RecordText("Atlas", "150", std::to_string(pieces), JanNovak));
  };
  auto expectPieces = [&] {
    EXPECT_TRUE(ViewIsShown());
    const std::string text = std::to_string(pieces) + "ks -> ZISK: " + std::to_string(150 * pieces) + ",- Kc";
    EXPECT_EQ(Cells(4, 25, 24 + static_cast<int>(text.size())), text);
  };
  console.Then(changeRecord).Esc().Then(expectPieces);
  console.Then(changeRecord).Type("x").Then(expectPieces);
  console.Then(changeRecord).Extended(Scan::Up).Then(expectPieces);
  console.Then(changeRecord).F(5).Then(expectPieces);
  console.Then(changeRecord).Space().Then(expectPieces);
  console.Enter();
  RunToIdle();
  EXPECT_EQ(pieces, 7);
  EXPECT_TRUE(MainScreenIsBack()) << ScreenDump(Screen());
}

TEST_F(RecordViewTest, F7PaysOutAndShowsTheRewrittenRecord) {
  const std::string before = RecordText("Atlas", "150", "2", {{"Jan Novak", " 6.00000000000000E+0001", "16560"},
                                                              {"Eva Mala", " 4.00000000000000E+0001", "5"}});
  auto view = [&] {
    std::string rows;
    for (int row = 3; row <= 23; ++row) rows += Row(row) + FgRow(Screen(), row) + "\n";
    return rows;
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
  ASSERT_NE(ReadFileBytes("DISKY/ATLAS"), before) << "the payout rewrote the record";

  // The view after F7 is the view of the rewritten record.
  std::string fresh;
  console.F(3).Enter().Then([&] { fresh = view(); });
  RunToIdle();
  EXPECT_EQ(afterF7, fresh);
  EXPECT_NE(afterF7.find("Jan Novak"), std::string::npos);
}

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
    EXPECT_EQ(ReadFileBytes("DISKY/ATLAS"), c.record);
    EXPECT_EQ(DirectoryNames("DISKY"), std::vector<std::string>{"ATLAS"});
    EXPECT_FALSE(FileExists("print.txt"));
  }
}

}  // namespace
