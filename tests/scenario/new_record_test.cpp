// F2: the new record dialog, the author entry and the record file it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "console/console.h"
#include "shell/program_state.h"
#include "journal/journal.h"
#include "support/files.h"
#include "support/scenario.h"

namespace {

// Each test queues its keys in a ScriptedConsole first, and the program consumes them when one of
// the Run calls starts it. A Then block sits between keys, so it sees the screen after the keys
// queued before it and before those queued after it. Colour pictures use one hexadecimal digit of
// the 16-colour text palette per cell, so they line up with the text pictures column by column.
class NewRecordTest : public ScenarioTest {};

// The hint bar's background: light grey, column 80 black.
const std::string HintBackground = std::string(79, '7') + "0";

// Three header lines come first, then four lines for each author: an empty line, the name, the
// share and "0". The share 33.333 reads back as 3.33329999999842E+0001 because it is held with a
// 40-bit significand. Near 33 such values lie 2^-34 apart, and the nearest one is about 1.58E-11
// too low. A double would print 3.33330000000000 here, so changing the number type changes the
// file.
const std::string WorkedExample = CrLfLines({"Atlas", "150", "0", "", "Autor Jedna", " 2.50000000000000E+0001", "0", "",
                                             "Autor Dva", " 3.33329999999842E+0001", "0"});

// Line types a text and ends it with Enter, while a bare Enter takes the preselected "Ano". After
// the file name that confirms the record, and after a share it asks for another author. Tab moves
// to "Ne", which ends the list of authors. The shares need not add up to 100: here they are 25 and
// 33.333.
TEST_F(NewRecordTest, WorkedExampleByteForByte) {
  ScriptedConsole c;
  c.F(2).Line("Atlas").Line("150").Line("atlas").Enter();
  c.Line("Autor Jedna").Line("25").Enter();
  c.Line("Autor Dva").Line("33.333").Tab().Enter();
  RunToIdle(c);
  const std::string bytes = ReadFileBytes("DISKY/atlas");
  EXPECT_EQ(bytes, WorkedExample);
  // With CR LF on each line the header takes 7 + 5 + 3 = 15 bytes, the first author 2 + 13 + 25 +
  // 3 = 43 and the second 2 + 11 + 25 + 3 = 41, together 99. A lone LF or a missing final line end
  // would change the sum.
  EXPECT_EQ(bytes.size(), 99u);
  // The list must hold this one name, so no working file may be left beside the finished record.
  EXPECT_EQ(RecordNames(), std::vector<std::string>{"atlas"});
  // Back on the main screen.
  EXPECT_TEXT(Screen(), Area::Rows(10, 25),
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "F2 Novy Zaznam   F3 Prohledni Zaznam   F4 Pridej do Zaznamu   F10 Konec         ");
  // 13 is the code of Enter, the key that answered "Ne". It must still be the last one read once
  // the main screen is back.
  EXPECT_EQ(State.lastKey, 13);
}

// Walks through the dialog one answer at a time and checks text, foreground and background at each
// stop. The script ends while the second author's entry is still open, so this test covers the
// pictures and leaves the record file to the others.
TEST_F(NewRecordTest, DialogBoxLabelsFieldsAndEchoes) {
  ScriptedConsole c;
  c.F(2).Then([&] {
    // Drawn over the main screen.
    EXPECT_TEXT(Screen(), Area::Rows(9, 22),
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒╔═══════════════════════════════════════╗▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║         Vytvorit novou polozku        ║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║                                       ║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║  Nazev:                               ║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║                                       ║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║   Cena:                               ║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║                                       ║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║ Soubor:                               ║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║                                       ║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║              Ano      Ne              ║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║                                       ║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒╚═══════════════════════════════════════╝▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒");
    // Columns 20 to 60 are the 41 cells of the box, border included. Only the field being typed in
    // has the light grey foreground, 28 cells in columns 30 to 57 of row 13. The two fields below
    // still have foreground 0, which shows that they have not been opened yet.
    EXPECT_FG(Screen(), Area::Rows(10, 21).Columns(20, 60),
              "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
              "F000000000000000000000000000000000000000F",
              "F000000000000000000000000000000000000000F",
              "F000000000777777777777777777777777777700F",
              "F000000000000000000000000000000000000000F",
              "F000000000000000000000000000000000000000F",
              "F000000000000000000000000000000000000000F",
              "F000000000000000000000000000000000000000F",
              "F000000000000000000000000000000000000000F",
              "F000000000000000000000000000000000000000F",
              "F000000000000000000000000000000000000000F",
              "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
    // All three fields are already black here, whether open or not, so the background alone does
    // not tell which one is active. The green buttons reach one cell beyond their words on both
    // sides: "Ano" stands in columns 35 to 37 and its green in 34 to 38.
    EXPECT_BG(Screen(), Area::Rows(10, 21).Columns(20, 60),
              "77777777777777777777777777777777777777777",
              "77777777777777777777777777777777777777777",
              "77777777777777777777777777777777777777777",
              "77777777770000000000000000000000000000777",
              "77777777777777777777777777777777777777777",
              "77777777770000000000000000000000000000777",
              "77777777777777777777777777777777777777777",
              "77777777770000000000000000000000000000777",
              "77777777777777777777777777777777777777777",
              "77777777777777222227777222277777777777777",
              "77777777777777777777777777777777777777777",
              "77777777777777777777777777777777777777777");
    // The hint row spans the full 80 columns, padding included, so remains of a longer earlier
    // hint would show up. The key's name is picked out in red: "ENTER" starts at column 24, where
    // the five 4 digits of the colour row start too.
    EXPECT_TEXT(Screen(), Area::Row(25),
                "Vlozte znaky a cisla   ENTER Dalsi radek                                        ");
    EXPECT_FG(Screen(), Area::Row(25),
              "00000000000000000000000444440000000000000000000000000000000000000000000000000007");
    EXPECT_BG(Screen(), Area::Row(25), HintBackground);
  });
  // Enter leaves the name standing in yellow, one E for each of its 5 characters, while the other
  // 23 cells of the field stay light grey. The hint has by then moved on to the price, which shows
  // that it follows the active field.
  c.Line("Atlas").Then([&] {
    EXPECT_TEXT(Screen(), Area::Row(13).Columns(20, 60), "║  Nazev: Atlas                         ║");
    EXPECT_FG(Screen(), Area::Row(13).Columns(20, 60), "F000000000EEEEE7777777777777777777777700F");
    EXPECT_BG(Screen(), Area::Row(13).Columns(20, 60), "77777777770000000000000000000000000000777");
    EXPECT_TEXT(Screen(), Area::Row(25),
                "Vlozte jen cisla [Kc]   ENTER Dalsi radek                                       ");
    EXPECT_FG(Screen(), Area::Row(25),
              "00000000000000000000000044444000000000000000000000000000000000000000000000000007");
  });
  c.Line("150").Then([&] {
    EXPECT_TEXT(Screen(), Area::Row(15).Columns(20, 60), "║   Cena: 150                           ║");
    EXPECT_FG(Screen(), Area::Row(15).Columns(20, 60), "F000000000EEE777777777777777777777777700F");
    EXPECT_BG(Screen(), Area::Row(15).Columns(20, 60), "77777777770000000000000000000000000000777");
    EXPECT_TEXT(Screen(), Area::Row(25),
                "Zadejte nazev souboru (pismena,cisla,tecka)   ENTER Potvrzeni                   ");
    EXPECT_FG(Screen(), Area::Row(25),
              "00000000000000000000000000000000000000000000004444400000000000000000000000000007");
  });
  // After the last field the choice becomes active, and only now does a button turn white. The
  // white covers all five cells of "Ano", blanks included, while both backgrounds stay green. The
  // selection is thus visible in the foreground alone.
  c.Line("atlas").Then([&] {
    EXPECT_TEXT(Screen(), Area::Rows(17, 19).Columns(20, 60),
                "║ Soubor: atlas                         ║",
                "║                                       ║",
                "║              Ano      Ne              ║");
    EXPECT_FG(Screen(), Area::Rows(17, 19).Columns(20, 60),
              "F000000000EEEEE7777777777777777777777700F",
              "F000000000000000000000000000000000000000F",
              "F0000000000000FFFFF000000000000000000000F");  // "Ano" is selected: white
    EXPECT_BG(Screen(), Area::Rows(17, 19).Columns(20, 60),
              "77777777770000000000000000000000000000777",
              "77777777777777777777777777777777777777777",
              "77777777777777222227777222277777777777777");
    EXPECT_TEXT(Screen(), Area::Row(25),
                "TAB Vyber moznosti   ENTER Potvrzeni moznosti                                   ");
    EXPECT_FG(Screen(), Area::Row(25),
              "44400000000000000000044444000000000000000000000000000000000000000000000000000007");
    EXPECT_BG(Screen(), Area::Row(25), HintBackground);
  });
  // This box ends at row 19 and the one before it at row 21, so rows 20 and 21 must show the
  // pattern again. They would still hold the old border if the main screen were not redrawn
  // between the two boxes.
  c.Enter().Then([&] {
    // The author entry, over the main screen drawn after the confirmation.
    EXPECT_TEXT(Screen(), Area::Rows(9, 22),
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒╔═══════════════════════════════════════╗▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║    Vlozte udaje o (spolu)autorovi:    ║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║                                       ║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║ Jmeno, Prijmeni:                      ║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║                                       ║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║     Podil v [%]:                      ║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║                                       ║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║              Ano      Ne              ║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║                                       ║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒╚═══════════════════════════════════════╝▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒");
    // The fields of this box are narrower and start further right than those of the first: 20
    // cells in columns 39 to 58. Again only the active one has the light grey foreground.
    EXPECT_FG(Screen(), Area::Rows(10, 19).Columns(20, 60),
              "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
              "F000000000000000000000000000000000000000F",
              "F000000000000000000000000000000000000000F",
              "F000000000000000000777777777777777777770F",
              "F000000000000000000000000000000000000000F",
              "F000000000000000000000000000000000000000F",
              "F000000000000000000000000000000000000000F",
              "F000000000000000000000000000000000000000F",
              "F000000000000000000000000000000000000000F",
              "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
    EXPECT_BG(Screen(), Area::Rows(10, 19).Columns(20, 60),
              "77777777777777777777777777777777777777777",
              "77777777777777777777777777777777777777777",
              "77777777777777777777777777777777777777777",
              "77777777777777777770000000000000000000077",
              "77777777777777777777777777777777777777777",
              "77777777777777777770000000000000000000077",
              "77777777777777777777777777777777777777777",
              "77777777777777222227777222277777777777777",
              "77777777777777777777777777777777777777777",
              "77777777777777777777777777777777777777777");
    EXPECT_TEXT(Screen(), Area::Row(25),
                "Zadejte pojmenovani pomoci pismen                                               ");
    // This hint names no key, so its colour row has no red cells.
    EXPECT_FG(Screen(), Area::Row(25),
              "00000000000000000000000000000000000000000000000000000000000000000000000000000007");
    EXPECT_BG(Screen(), Area::Row(25), HintBackground);
  });
  // An accepted author name turns white (F), whereas the answers of the first dialog turned yellow
  // (E). The two boxes therefore do not share one echo colour.
  c.Line("Autor Jedna").Then([&] {
    EXPECT_TEXT(Screen(), Area::Row(13).Columns(20, 60), "║ Jmeno, Prijmeni: Autor Jedna          ║");
    EXPECT_FG(Screen(), Area::Row(13).Columns(20, 60), "F000000000000000000FFFFFFFFFFF7777777770F");
    EXPECT_BG(Screen(), Area::Row(13).Columns(20, 60), "77777777777777777770000000000000000000077");
    EXPECT_TEXT(Screen(), Area::Row(25),
                "Zadejte udaj v procentech (i s desetinnymi misty)                               ");
    EXPECT_FG(Screen(), Area::Row(25),
              "00000000000000000000000000000000000000000000000000000000000000000000000000000007");
  });
  // The share is rewritten with three decimals once it is accepted: "25" becomes "25.000", six
  // white cells instead of two. "Ano" is preselected again, so a plain Enter at this point asks
  // for a further author.
  c.Line("25").Then([&] {
    EXPECT_TEXT(Screen(), Area::Rows(15, 17).Columns(20, 60),
                "║     Podil v [%]: 25.000               ║",
                "║                                       ║",
                "║              Ano      Ne              ║");
    EXPECT_FG(Screen(), Area::Rows(15, 17).Columns(20, 60),
              "F000000000000000000FFFFFF777777777777770F",
              "F000000000000000000000000000000000000000F",
              "F0000000000000FFFFF000000000000000000000F");
    EXPECT_BG(Screen(), Area::Rows(15, 17).Columns(20, 60),
              "77777777777777777770000000000000000000077",
              "77777777777777777777777777777777777777777",
              "77777777777777222227777222277777777777777");
    EXPECT_TEXT(Screen(), Area::Row(25),
                "Dalsi autor?   TAB Vyber   ENTER Potvrzeni                                      ");
    EXPECT_FG(Screen(), Area::Row(25),
              "00000000000000044400000000044444000000000000000000000000000000000000000000000007");
  });
  // Both fields must be empty and neither button white. A leftover "25.000" or a selected "Ano"
  // would mean that the old box was reused without being cleared.
  c.Enter().Then([&] {
    // The next author's entry is drawn afresh over the previous one.
    EXPECT_TEXT(Screen(), Area::Rows(10, 19).Columns(20, 60),
                "╔═══════════════════════════════════════╗",
                "║    Vlozte udaje o (spolu)autorovi:    ║",
                "║                                       ║",
                "║ Jmeno, Prijmeni:                      ║",
                "║                                       ║",
                "║     Podil v [%]:                      ║",
                "║                                       ║",
                "║              Ano      Ne              ║",
                "║                                       ║",
                "╚═══════════════════════════════════════╝");
    EXPECT_FG(Screen(), Area::Rows(10, 19).Columns(20, 60),
              "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
              "F000000000000000000000000000000000000000F",
              "F000000000000000000000000000000000000000F",
              "F000000000000000000777777777777777777770F",
              "F000000000000000000000000000000000000000F",
              "F000000000000000000000000000000000000000F",
              "F000000000000000000000000000000000000000F",
              "F000000000000000000000000000000000000000F",
              "F000000000000000000000000000000000000000F",
              "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
    EXPECT_BG(Screen(), Area::Rows(10, 19).Columns(20, 60),
              "77777777777777777777777777777777777777777",
              "77777777777777777777777777777777777777777",
              "77777777777777777777777777777777777777777",
              "77777777777777777770000000000000000000077",
              "77777777777777777777777777777777777777777",
              "77777777777777777770000000000000000000077",
              "77777777777777777777777777777777777777777",
              "77777777777777222227777222277777777777777",
              "77777777777777777777777777777777777777777",
              "77777777777777777777777777777777777777777");
  });
  RunToIdle(c);

  // The confirmed values, light green on black, for the 333 ms pause.
  ASSERT_EQ(c.pauses.size(), 1u);
  // The one pause belongs to the echo after "Ano"; the author entries add none. Tests that index
  // the pauses rely on this.
  EXPECT_EQ(c.pauses[0].ms, 333);
  // The echo is gone from the live screen by the time the run returns, so it has to be read from
  // the picture stored with the pause.
  const CellScreen& shot = c.pauses[0].screen;
  EXPECT_TEXT(shot, Area::Rows(13, 17).Columns(20, 60),
              "║  Nazev: Atlas                         ║",
              "║                                       ║",
              "║   Cena: 150                           ║",
              "║                                       ║",
              "║ Soubor: atlas                         ║");
  EXPECT_FG(shot, Area::Rows(13, 17).Columns(20, 60),
            "F000000000AAAAA7777777777777777777777700F",
            "F000000000000000000000000000000000000000F",
            "F000000000AAA777777777777777777777777700F",
            "F000000000000000000000000000000000000000F",
            "F000000000AAAAA7777777777777777777777700F");
  EXPECT_BG(shot, Area::Rows(13, 17).Columns(20, 60),
            "77777777770000000000000000000000000000777",
            "77777777777777777777777777777777777777777",
            "77777777770000000000000000000000000000777",
            "77777777777777777777777777777777777777777",
            "77777777770000000000000000000000000000777");
}

// After "Ano" the values are written with the whole screen as the window: a
// long one runs over the border and wraps at column 80.
TEST_F(NewRecordTest, ConfirmedLongNameRunsOverTheBorder) {
  // The field starts at column 30, which leaves 80 - 30 + 1 = 51 cells up to the edge of the
  // screen. The 51 letters fill these exactly and the nine digits must land in columns 1 to 9 of
  // the next row. Using different characters for the two parts makes a shift by a single cell
  // visible.
  const std::string name = std::string(51, 'p') + "123456789";
  ScriptedConsole c;
  c.F(2).Line(name).Line("1").Line("r").Enter();
  RunToIdle(c);
  ASSERT_EQ(c.pauses.size(), 1u);
  const CellScreen& shot = c.pauses[0].screen;
  EXPECT_TEXT(shot, Area::Rows(13, 14),
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║  Nazev: ppppppppppppppppppppppppppppppppppppppppppppppppppp",
              "123456789▒▒▒▒▒▒▒▒▒▒║                                       ║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒");
  // The wrapped digits carry the light green of the echo into columns 1 to 9 of row 14. The dark
  // grey pattern (8) resumes at column 10 and the border at column 20 is untouched.
  EXPECT_FG(shot, Area::Rows(13, 14),
            "8888888888888888888F000000000AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
            "AAAAAAAAA8888888888F000000000000000000000000000000000000000F88888888888888888888");
  EXPECT_BG(shot, Area::Rows(13, 14),
            "00000000000000000007777777777000000000000000000000000000000000000000000000000000",
            "00000000000000000007777777777777777777777777777777777777777700000000000000000000");
}

// Letters of either case, digits and dots are accepted. Each other character in these names costs
// one message, so "a1*b" gives one and "a*b c" gives two, for the star and the space. A refused
// name leaves the dialog in the same field, and the next name in the list answers it again.
TEST_F(NewRecordTest, FileNameRuleOneMessagePerOffendingCharacter) {
  struct Case {
    std::vector<std::string> names;  // typed one after another; the last one keeps the rule
    int messages;
    // Each string covers the 28 cells of the field. The message has 23 characters, which leaves 5
    // blanks in the old colour. After two messages, "Toto " has used up those 5 cells and the
    // remaining 18 characters stand at the start of the field, followed by 10 blanks that are red
    // as well. Cases without a message leave both strings empty because they are not compared.
    std::string field, colours;  // the field during the last message's pause
  } cases[] = {
      {{"atlas.txt"}, 0, "", ""},
      {{"ATLAS.TXT"}, 0, "", ""},
      {{"Ab.09.z"}, 0, "", ""},
      {{"a1*b", "ok"}, 1, "Toto neni platny nazev!     ", "4444444444444444444444477777"},
      {{"a b", "ok"}, 1, "Toto neni platny nazev!     ", "4444444444444444444444477777"},
      {{"a/b", "ok"}, 1, "Toto neni platny nazev!     ", "4444444444444444444444477777"},
      {{"\x82t", "ok"}, 1, "Toto neni platny nazev!     ", "4444444444444444444444477777"},  // an accented letter
      // The second message goes on from the cursor and wraps in the field.
      {{"a*b c", "ok"}, 2, "neni platny nazev!          ", "4444444444444444444444444444"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.names.front());
    // Every case starts from an empty directory. Five of them end with the name "ok", and
    // "ATLAS.TXT" differs from "atlas.txt" only in case, so a record left by an earlier round
    // would make the program refuse the new one.
    std::filesystem::remove_all("DISKY");
    std::filesystem::create_directory("DISKY");
    ScriptedConsole c;
    c.F(2).Line("P").Line("1");
    for (const std::string& name : k.names) c.Line(name);
    c.Enter().Line("A").Line("1").Tab().Enter();
    RunToIdle(c);
    EXPECT_EQ(c.Refusals(), k.messages);
    // The name keeps the case in which it was typed, and the refused attempts before it leave no
    // file.
    EXPECT_EQ(RecordNames(), std::vector<std::string>{k.names.back()}) << "used exactly as typed";
    if (k.messages > 0) {
      // The pauses of the messages come before the pause of the confirmed echo, so the last
      // message is at index messages - 1 and not at the end of the list. For "a*b c" that is index
      // 1.
      const CellScreen& shot = c.pauses[static_cast<size_t>(k.messages - 1)].screen;
      EXPECT_TEXT(shot, Area::Row(17).Columns(30, 57), k.field);
      EXPECT_FG(shot, Area::Row(17).Columns(30, 57), k.colours);
    }
  }
}

// A record that cannot be created: the ErrorBox over the main screen, then
// the main screen; nothing is written and nothing outside DISKY/ is touched.
TEST_F(NewRecordTest, RecordThatCannotBeCreatedShowsTheErrorBox) {
  // The contents differ from everything the script types ("Novy", 7), so a record that was
  // overwritten or appended to cannot pass the byte comparison below.
  const std::string old = CrLfLines({"Stary", "99", "5", "", "X", " 1.00000000000000E+0001", "0"});
  struct Case {
    std::string name;
    bool withDirectory;
  } cases[] = {
      {"", true},              // the path is the directory itself
      {"atlas", true},         // exists: never replaced
      {"ATLAS", true},         // the same name but for its case: one record on the PC
      {"Atlas", true},
      {"atlaS", true},
      {".", true},
      {"..", true},
      {".hidden", true},       // the chooser would never offer it
      {"tvkplaty.tmp", true},  // the rewrite's own file
      {"TVKPLATY.TMP", true},
      {"novy", false},         // no records directory
  };
  for (const Case& k : cases) {
    // The quotes keep the case with the empty name readable in a failure message.
    SCOPED_TRACE("name '" + k.name + "'");
    std::filesystem::remove_all("DISKY");
    if (k.withDirectory) {
      std::filesystem::create_directory("DISKY");
      // The same lower-case file is present in every case that has a directory. On a
      // case-sensitive file system "ATLAS" would not collide with it by itself, so the program has
      // to compare the names without regard to case.
      WriteFileBytes("DISKY/atlas", old);
    }
    // Taken before the run so that the check at the end can compare the whole list of names.
    // Without a directory there is nothing to compare, and the value is not used.
    const std::vector<std::string> before = DirectoryNames("DISKY");
    ScriptedConsole c;
    // The name passes the character rule and the confirmation, and the refusal comes only after
    // "Ano". No author is asked for, so the script goes straight from Enter to the error box.
    c.F(2).Line("Novy").Line("7").Line(k.name).Enter();
    {
      // The box first drops a key already waiting, so the check waits until
      // the box waits (past the 333 ms of the confirmed echo).
      c.Wait(500).Then([&] {
        // Over the main screen.
        EXPECT_TEXT(Screen(), Area::Rows(9, 13),
                    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒╔═════════════════════════════╗▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║CHYBA! Soubor nelze vytvorit!║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒╚═════════════════════════════╝▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒");
        EXPECT_FG(Screen(), Area::Rows(10, 12).Columns(25, 55),
                  "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
                  "F44444444444444444444444444444F",
                  "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
        EXPECT_BG(Screen(), Area::Rows(10, 12).Columns(25, 55),
                  "7777777777777777777777777777777",
                  "7777777777777777777777777777777",
                  "7777777777777777777777777777777");
        EXPECT_TEXT(Screen(), Area::Row(25),
                    "Stiskni ENTER pro navrat do hl.menu                                             ");
        EXPECT_FG(Screen(), Area::Row(25),
                  "00000000444440000000000000000000000000000000000000000000000000000000000000000007");
        EXPECT_BG(Screen(), Area::Row(25), HintBackground);
      });
      // The hint names ENTER, yet another key closes the box too. This is the only key sent after
      // the box appears, so the main screen checked below can only be its result.
      c.Key('x');
    }
    RunToIdle(c);
    EXPECT_TEXT(Screen(), Area::Rows(9, 25),
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "F2 Novy Zaznam   F3 Prohledni Zaznam   F4 Pridej do Zaznamu   F10 Konec         ");
    // Looks at the working directory itself. Names such as "." and ".." must leave no file beside
    // DISKY, and a missing records directory must stay missing and not be created on the way.
    EXPECT_EQ(DirectoryNames("."), k.withDirectory ? std::vector<std::string>{"DISKY"} : std::vector<std::string>{});
    if (k.withDirectory) {
      EXPECT_EQ(ReadFileBytes("DISKY/atlas"), old) << "the existing record is untouched";
      EXPECT_EQ(DirectoryNames("DISKY"), before) << "nothing is created, not even a hidden file";
    }
  }
}

// Tab moves the choice from "Ano" to "Ne" before Enter. The answer drops all three values: no
// author entry follows, no file is made and the program goes straight back to the main screen.
TEST_F(NewRecordTest, NeAtTheConfirmationWritesNothing) {
  WriteFileBytes("DISKY/jiny", "x\r\n");
  ScriptedConsole c;
  c.F(2).Line("Atlas").Line("150").Line("atlas").Tab().Enter();
  RunToIdle(c);
  EXPECT_EQ(DirectoryNames("DISKY"), std::vector<std::string>{"jiny"});
  EXPECT_EQ(ReadFileBytes("DISKY/jiny"), "x\r\n");
  // The 333 ms echo belongs to "Ano" alone, so an empty list shows that the program did not take
  // that branch even for a moment.
  EXPECT_TRUE(c.pauses.empty()) << "no confirmed echo";
  EXPECT_TEXT(Screen(), Area::Rows(9, 25),
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
              "F2 Novy Zaznam   F3 Prohledni Zaznam   F4 Pridej do Zaznamu   F10 Konec         ");
}

// One author makes 3 + 4 = 7 lines and three authors make 3 + 3 * 4 = 15. The inputs also cover
// the edges of the dialog: an empty project name, the price 0 and the price 65535, the largest
// unsigned 16-bit value. The share 100 shows the exponent moving on to E+0002.
TEST_F(NewRecordTest, EveryFurtherAuthorAddsFourLines) {
  ScriptedConsole one;
  one.F(2).Line("").Line("0").Line("one").Enter().Line("Sam").Line("100").Tab().Enter();
  RunToIdle(one);
  EXPECT_EQ(ReadFileBytes("DISKY/one"), CrLfLines({"", "0", "0", "", "Sam", " 1.00000000000000E+0002", "0"}))
      << "seven lines; an empty project name is an empty line 1";

  // A second run in the same directory, without any clearing in between. It shows that an existing
  // record of another name does not stand in the way of a new one.
  ScriptedConsole three;
  three.F(2).Line("Trio").Line("65535").Line("three").Enter();
  three.Line("A").Line("50").Enter().Line("B").Line("30").Enter().Line("C").Line("20").Tab().Enter();
  RunToIdle(three);
  EXPECT_EQ(ReadFileBytes("DISKY/three"),
            CrLfLines({"Trio", "65535", "0", "", "A", " 5.00000000000000E+0001", "0", "", "B",
                       " 3.00000000000000E+0001", "0", "", "C", " 2.00000000000000E+0001", "0"}));
  // And F2 works again afterwards: the first record is kept beside it.
  EXPECT_EQ(RecordNames(), (std::vector<std::string>{"one", "three"}));
}

// A record is complete only after its last author; when the program ends
// before that, the half record this run created is removed.
TEST_F(NewRecordTest, BreakKeyDuringTheAuthorsLeavesNoHalfRecord) {
  ScriptedConsole c;
  c.F(2).Line("Atlas").Line("150").Line("atlas").Enter().Line("Autor Jedna").Line("25").Enter();
  // The break arrives in the middle of a number, after one author is complete and the second is
  // named. At this moment there is data to clean up and a field still waiting for its Enter.
  c.Line("Autor Dva").Type("3").Break();
  ProgramExit end = RunToEnd(c);
  EXPECT_EQ(end.code, 255);
  // The directory must be empty altogether, so the working file has to go as well as any file
  // under the record's own name.
  EXPECT_TRUE(DirectoryNames("DISKY").empty());
}

// Makes the program's own writes fail by lowering the file size limit of the test process. Past
// that limit the system sends SIGXFSZ, whose default action ends the process, so the runtime error
// expected here depends on that signal being ignored or handled. The write then fails with an
// error that the program can report.
TEST_F(NewRecordTest, WriteFailureEndsTheProgramAndRemovesTheHalfRecord) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  ScriptedConsole c;
  c.F(2).Line("Atlas").Line("150").Line("atlas").Enter().Line("Autor Jedna").Line("25");
  // A full disk: from here on no file may grow beyond 20 bytes.
  c.Then([&] {
    // Only the soft limit is lowered. The hard limit stays as it was, so an unprivileged process
    // may raise the soft limit again afterwards.
    rlimit small = saved;
    // The header takes 15 bytes and would still fit, but with this one author the record comes to
    // 15 + 43 = 58 bytes. It therefore cannot be completed, however the writes are split up.
    small.rlim_cur = 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  });
  // "Ne" ends the authors and makes the program complete the record, now under the lowered limit.
  c.Tab().Enter();
  ScenarioResult r = RunScenario(c);
  // Must come directly after the run and before the checks on its result. The limit holds for the
  // whole process, so a failed assertion that returned earlier would leave every later test unable
  // to write files of normal size.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  ASSERT_TRUE(r.ended) << PictureText(TheScreen, Layer::Text, Area::Whole());
  EXPECT_EQ(r.exit.code, 101);
  EXPECT_EQ(r.exit.output.substr(0, 21), "Runtime error 101 at ");
  // The text after "at " is checked by length alone, 9 + 3 = 12 characters, so its value may
  // change without failing the test.
  EXPECT_EQ(r.exit.output.size(), 21u + 9u + 3u) << r.exit.output;
  EXPECT_TRUE(DirectoryNames("DISKY").empty());
}

}  // namespace

namespace {

// Adds nothing to the base fixture, but gives the tests of the working file, the lock and the
// journal a suite name of their own, by which they can be run separately.
class NewRecordFileTest : public ScenarioTest {};

// Searching backwards from position 0 can match at the very start only, so this is a prefix test
// that does not scan the rest of the name. A name shorter than the prefix gives npos and thus
// false. The lock file ".tvkplaty.lock" does not match.
bool IsNewRecordTemporary(const std::string& name) { return name.rfind(".tvkplaty.new.", 0) == 0; }

// While the authors are typed the record exists only under a hidden name
// that the chooser never offers; it takes its own name after the last author.
TEST_F(NewRecordFileTest, TheRecordAppearsOnlyWhenComplete) {
  ScriptedConsole c;
  c.F(2).Line("Atlas").Line("150").Line("atlas").Enter().Line("Autor Jedna").Line("25").Then([&] {
    const std::vector<std::string> names = DirectoryNames("DISKY");
    // Guards the access to names[0] below. Inside the lambda a failed ASSERT leaves just the
    // lambda, and the rest of the script still runs.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(IsNewRecordTemporary(names[0])) << names[0];
    // The prefix has 14 characters, so 20 leaves a suffix of 6 that tells the working files of
    // different runs apart.
    EXPECT_EQ(names[0].size(), 20u) << names[0];
  });
  c.Enter().Line("Autor Dva").Line("33.333").Tab().Enter();
  RunToIdle(c);
  // The finished file has the same bytes as in the first test, so writing under a hidden name
  // leaves no trace in the contents.
  EXPECT_EQ(ReadFileBytes("DISKY/atlas"), WorkedExample);
  EXPECT_EQ(RecordNames(), std::vector<std::string>{"atlas"});
}

// A temporary left by a killed program (no lock on it) is removed by the next
// F2; one that another running program holds locked stays.
TEST_F(NewRecordFileTest, StaleTemporariesGoAtTheNextF2) {
  WriteFileBytes("DISKY/.tvkplaty.new.stale1", "Pul");
  WriteFileBytes("DISKY/.tvkplaty.new.live01", "Atlas\r\n");
  // A descriptor opened for reading is enough here, because flock grants an exclusive lock
  // whatever the open mode.
  const int live = open("DISKY/.tvkplaty.new.live01", O_RDONLY);
  ASSERT_GE(live, 0);
  // A flock lock belongs to the open file description and not to the process. The program opens
  // the file anew, so it meets this lock as a foreign one although both run in the same process.
  // Record locks set with fcntl belong to the process and would not conflict here.
  ASSERT_EQ(flock(live, LOCK_EX), 0);
  ScriptedConsole c;
  c.F(2).Line("Novy").Line("7").Line("novy").Enter().Line("A").Line("1").Tab().Enter();
  RunToIdle(c);
  // Closing the descriptor drops the lock, so this has to wait until the run is over. Released
  // earlier, the second file would look just as abandoned as the first and be removed.
  close(live);
  // The list includes hidden working files, so the missing "stale1" proves its removal. The new
  // record was made in the same run, which shows that neither leftover gets in the way of F2.
  EXPECT_EQ(RecordNames(), (std::vector<std::string>{".tvkplaty.new.live01", "novy"}));
  EXPECT_EQ(ReadFileBytes("DISKY/.tvkplaty.new.live01"), "Atlas\r\n");
}

// Another program creates a file of the record's name, in any case of its
// letters, while the authors are typed: it is never replaced; this record is
// not made, and the ErrorBox says so.
TEST_F(NewRecordFileTest, ANameTakenMeanwhileIsNeverReplaced) {
  const std::string other = CrLfLines({"Jiny", "99", "5", "", "X", " 1.00000000000000E+0001", "0"});
  // The list holds C string literals, and each one is converted to a std::string of its own. The
  // concatenation with "DISKY/" below needs that type.
  for (const std::string taken : {"atlas", "ATLAS", "Atlas"}) {
    SCOPED_TRACE(taken);
    std::filesystem::remove_all("DISKY");
    std::filesystem::create_directory("DISKY");
    ScriptedConsole c;
    // The foreign file appears after the name was confirmed and found free, while the author is
    // being entered. The check made at the confirmation can no longer catch it, so the name has to
    // be checked again when the record is put in place. For "ATLAS" and "Atlas" this again takes a
    // comparison that ignores case.
    c.F(2).Line("Atlas").Line("150").Line("atlas").Enter().Line("Autor").Then([&] {
      WriteFileBytes("DISKY/" + taken, other);
    });
    // The wait serves the same purpose as in the earlier error box test: the box must be waiting
    // before 'x' is sent, or the key could be dropped and the box would stay open.
    c.Line("25").Tab().Enter().Wait(500).Then([&] {
      EXPECT_TEXT(Screen(), Area::Row(11).Columns(26, 54), "CHYBA! Soubor nelze vytvorit!");
      EXPECT_TEXT(Screen(), Area::Row(25),
                  "Stiskni ENTER pro navrat do hl.menu                                             ");
    });
    c.Key('x');
    RunToIdle(c);
    EXPECT_TEXT(Screen(), Area::Row(25).Columns(1, 14), "F2 Novy Zaznam");
    // The foreign file is the only name left, so the program has also removed its own working file
    // after the refusal.
    EXPECT_EQ(DirectoryNames("DISKY"), std::vector<std::string>{taken});
    EXPECT_EQ(ReadFileBytes("DISKY/" + taken), other);
  }
}

// The race of F2 with a sale from another program, made certain: the test
// holds the records lock while F2 finishes. The new record is not in DISKY/
// under its name while F2 waits for the lock (nobody can sell from it yet);
// once F2 has the lock its create entry is journalled before the record
// appears, so the journal knows it before anything else can happen to it.
TEST_F(NewRecordFileTest, ANewRecordAppearsOnlyUnderTheLockAfterItsEntry) {
  std::filesystem::create_directory("DISKY");
  // Opens the lock file by the name the program uses and creates it if it is not there yet. As
  // with the working files, this separate open makes the lock count against the program within one
  // process.
  const int held = ::open("DISKY/.tvkplaty.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // Both flags start at the value that fails the test, so a thread that never gets as far as its
  // checks cannot let it pass. They are plain bools because the main thread reads them only after
  // join, which orders the accesses.
  bool sawWaiting = false, placedWhileWaiting = true;
  // The release has to come from a second thread: the main thread is inside RunToIdle, which
  // cannot finish while F2 waits for the lock.
  std::thread other([&] {
    // F2's temporary complete and closed, F2 waiting for the lock.
    for (int i = 0; i < 2000 && !sawWaiting; ++i) {
      // Looks about once a millisecond and gives up after 2000 rounds. The lock is thus released
      // even if no working file ever appears, and the test fails on sawWaiting instead of hanging.
      for (const std::string& name : DirectoryNames("DISKY"))
        if (IsNewRecordTemporary(name)) sawWaiting = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The working file already exists while the author is being typed, so seeing it does not yet
    // mean that F2 has reached the lock. The 400 ms let the script run to its end, after which the
    // lock is what holds F2 back.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Must be read before the unlock. Afterwards F2 may put the record in place at any moment, and
    // the result would depend on timing.
    placedWhileWaiting = FileExists("DISKY/ATLAS");
    ::flock(held, LOCK_UN);
  });
  ScriptedConsole c;
  c.F(2).Line("Atlas").Line("150").Line("ATLAS").Enter().Line("Autor").Line("25").Tab().Enter();
  RunToIdle(c);
  // The thread uses local variables and the descriptor by reference, so it has to finish before
  // the flags are read and the lock file is closed.
  other.join();
  ::close(held);
  // Without this the next check would prove little, since a record that was never begun is absent
  // as well.
  EXPECT_TRUE(sawWaiting);
  EXPECT_FALSE(placedWhileWaiting);
  ASSERT_TRUE(FileExists("DISKY/ATLAS"));
  JournalReader reader;
  // A false result from Open stands for success here, and the entry is read only after that.
  ASSERT_FALSE(reader.Open());
  JournalEntry entry;
  // The create entry must be the first one in the journal, so nothing about this record may be
  // entered ahead of it.
  ASSERT_EQ(reader.Next(entry), ReadStatus::Entry);
  EXPECT_EQ(entry.kind, "create");
  EXPECT_EQ(entry.record, "ATLAS");
  // A new record has no earlier contents to take a digest of, and the entry says so with the word
  // "none". The name in the entry keeps its capitals, just as the file does.
  EXPECT_EQ(entry.Field("digest-before"), "none");
}

}  // namespace
