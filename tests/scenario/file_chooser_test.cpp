// The file chooser behind F3: which names it offers, how it shows them, the
// end of the list, and the test open after ENTER.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/scenario.h"

namespace {

const std::string Record = CrLfLines({"Atlas", "150", "2", "", "Jan Novak", " 6.00000000000000E+0001", "16560"});

class FileChooserTest : public ScenarioTest {
 protected:
  // The name in the black bar of the chooser as it stands.
  static std::string ShownName() {
    std::string bar = Picture(TheScreen, Layer::Text, Area::Row(12).Columns(33, 48)).front();
    return bar.substr(0, bar.find_last_not_of(' ') + 1);
  }
  // The names of DISKY/ in the directory's own order, as the system lists them.
  static std::vector<std::string> ListingOrder() {
    std::vector<std::string> names;
    DIR* d = opendir("DISKY");
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    return names;
  }
};

// The chooser's box (rows 10 to 13, columns 30 to 50) with a name of at most
// 16 characters in its bar, and nothing else.
std::vector<std::string> ChooserWith(const std::string& name) {
  return {"╔═══════════════════╗",
          "║   Jmeno souboru   ║",
          "║  " + name + std::string(16 - name.size(), ' ') + " ║",
          "╚═══════════════════╝"};
}

TEST_F(FileChooserTest, EmptyOrMissingDirectoryEndsTheListAtOnce) {
  for (bool missing : {false, true}) {
    SCOPED_TRACE(missing ? "missing DISKY/" : "empty DISKY/");
    if (missing) {
      ASSERT_EQ(rmdir("DISKY"), 0);
    }
    console.pauses.clear();
    console.F(3);
    RunToIdle();
    ASSERT_EQ(console.pauses.size(), 1u);
    EXPECT_EQ(console.pauses[0].ms, 999);
    const CellScreen& s = console.pauses[0].screen;
    EXPECT_TEXT(s, Area::Rows(9, 14).Columns(29, 51),
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                "▒╔═══════════════════╗▒",
                "▒║   Jmeno souboru   ║▒",
                "▒║Zadne dalsi soubory║▒",
                "▒╚═══════════════════╝▒",
                "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒");
    EXPECT_FG(s, Area::Rows(10, 13).Columns(30, 50),
              "FFFFFFFFFFFFFFFFFFFFF",
              "F0000000000000000000F",
              "F4444444444444444444F",
              "FFFFFFFFFFFFFFFFFFFFF");
    EXPECT_BG(s, Area::Rows(10, 13).Columns(30, 50),
              "777777777777777777777",
              "777777777777777777777",
              "700000000000000000007",
              "777777777777777777777");
    EXPECT_TEXT(s, Area::Row(25),
                "MEZERNIK Dalsi soubor   ENTER Otevreni souboru                                  ");
    EXPECT_TRUE(MainScreenIsBack());
    EXPECT_EQ(FileExists("DISKY"), !missing) << "the program never creates DISKY/";
  }
}

TEST_F(FileChooserTest, OffersOrdinaryFilesAndLinksToThemOnly) {
  WriteFileBytes("DISKY/ATLAS", Record);
  WriteFileBytes("DISKY/READONLY", Record);
  ASSERT_EQ(chmod("DISKY/READONLY", 0444), 0);
  WriteFileBytes("DISKY/tvkplaty.tmp", Record);  // a TempFile left behind
  WriteFileBytes("DISKY/.hidden", Record);
  ASSERT_EQ(mkdir("DISKY/SUBDIR", 0777), 0);
  ASSERT_EQ(symlink("SUBDIR", "DISKY/LINKDIR"), 0);
  ASSERT_EQ(symlink("ATLAS", "DISKY/LINKFILE"), 0);
  ASSERT_EQ(symlink("NOWHERE", "DISKY/DANGLING"), 0);
  ASSERT_EQ(mkfifo("DISKY/PIPE", 0666), 0);
  const std::set<std::string> offered = {"ATLAS", "LINKFILE", "READONLY", "tvkplaty.tmp"};

  std::vector<std::string> shown;
  console.F(3);
  for (size_t i = 0; i < offered.size(); ++i)
    console
        .Then([&] {
          shown.push_back(ShownName());
          EXPECT_TEXT(Screen(), Area::Rows(10, 13).Columns(30, 50), ChooserWith(shown.back()));
          EXPECT_FG(Screen(), Area::Row(12).Columns(30, 50), "F0FFFFFFFFFFFFFFFFF0F");
          EXPECT_BG(Screen(), Area::Row(12).Columns(30, 50), "770000000000000000077");
        })
        .Space();
  RunToIdle();
  EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()), offered);
  EXPECT_EQ(shown.size(), offered.size()) << "each name once";

  // SPACE on the last name ends the list although names were shown.
  ASSERT_EQ(console.pauses.size(), 1u);
  EXPECT_TEXT(console.pauses[0].screen, Area::Row(12).Columns(30, 50), "║Zadne dalsi soubory║");
  EXPECT_FG(console.pauses[0].screen, Area::Row(12).Columns(30, 50), "F4444444444444444444F");
  EXPECT_TRUE(MainScreenIsBack());
}

TEST_F(FileChooserTest, AShortNameAfterALongOneLeavesNoRemains) {
  // The directory decides the order; pick a short name that it lists after
  // the long one (on a file system that lists the newest first, make the long
  // one anew instead).
  const std::string longName = "ABCDEFGHIJKLMNOP";
  WriteFileBytes("DISKY/" + longName, Record);
  std::string shortName = "S";
  WriteFileBytes("DISKY/" + shortName, Record);
  for (int attempt = 0; ListingOrder().front() != longName && attempt < 64; ++attempt) {
    ASSERT_EQ(unlink(("DISKY/" + (attempt % 2 ? longName : shortName)).c_str()), 0);
    if (attempt % 2 == 0) shortName = "S" + std::to_string(attempt);
    WriteFileBytes("DISKY/" + (attempt % 2 ? longName : shortName), Record);
  }
  ASSERT_EQ(ListingOrder(), (std::vector<std::string>{longName, shortName}));

  console.F(3)
      .Then([&] { EXPECT_TEXT(Screen(), Area::Rows(10, 13).Columns(30, 50), ChooserWith(longName)); })
      .Space()
      .Then([&] { EXPECT_TEXT(Screen(), Area::Rows(10, 13).Columns(30, 50), ChooserWith(shortName)); })
      .Space();
  RunToIdle();
  EXPECT_TRUE(MainScreenIsBack());
}

TEST_F(FileChooserTest, AnExtendedKeySkipsOneName) {
  for (const char* name : {"A1", "B2", "C3"}) WriteFileBytes(std::string("DISKY/") + name, Record);
  const std::vector<std::string> order = ListingOrder();
  console.F(3)
      .Then([&] { EXPECT_TEXT(Screen(), Area::Rows(10, 13).Columns(30, 50), ChooserWith(order[0])); })
      .Extended(Scan::Right)  // 0 moves on to the second name, the scan code to the third
      .Then([&] { EXPECT_TEXT(Screen(), Area::Rows(10, 13).Columns(30, 50), ChooserWith(order[2])); })
      .Space();
  RunToIdle();
  EXPECT_TRUE(MainScreenIsBack()) << "the third name was the last";
}

TEST_F(FileChooserTest, ALongNameIsShownCutToTheBarAndOpenedWhole) {
  const std::string name = "Zaznam\rprodeje-2025-brezen.txt";
  WriteFileBytes("DISKY/" + name, CrLfLines({"Dlouhe jmeno", "7", "3", "", "A", " 1.00000000000000E+0001", "0"}));
  console.F(3)
      .Then([&] {
        // A carriage return is shown, not obeyed; the box's inside and border stay.
        EXPECT_TEXT(Screen(), Area::Rows(10, 13).Columns(30, 50),
                    "╔═══════════════════╗",
                    "║   Jmeno souboru   ║",
                    "║  Zaznam?prodeje-2 ║",
                    "╚═══════════════════╝");
        EXPECT_BG(Screen(), Area::Row(12).Columns(30, 50), "770000000000000000077");
      })
      .Enter();
  RunToIdle();
  ASSERT_EQ(console.pauses.size(), 1u);
  const CellScreen& echo = console.pauses[0].screen;
  EXPECT_TEXT(echo, Area::Row(12).Columns(30, 50), "║  Zaznam?prodeje-2 ║");
  EXPECT_FG(echo, Area::Row(12).Columns(30, 50), "F0F22222222222222220F");  // the chosen name turns green
  EXPECT_BG(echo, Area::Row(12).Columns(30, 50), "770000000000000000077");
  EXPECT_TEXT(Screen(), Area::Row(4).Columns(2, 79),
              "║ Dlouhe jmeno (7,- Kc/kus) 3ks -> ZISK: 21,- Kc                             ║");
  EXPECT_TEXT(Screen(), Area::Row(25),
              "ENTER Zavri   F7 Vynuluj platy a uloz pro tisk                                  ");
}

TEST_F(FileChooserTest, AFileDeletedBeforeEnterGivesTheErrorBox) {
  WriteFileBytes("DISKY/ATLAS", Record);
  console.F(3)
      .Then([] { ASSERT_EQ(unlink("DISKY/ATLAS"), 0); })
      .Enter()
      .Wait(2000)  // outlasts the pause after the echo, so the check below sees the box
      .Then([&] {
        EXPECT_TEXT(Screen(), Area::Rows(10, 12).Columns(25, 55),
                    "╔═════════════════════════════╗",
                    "║CHYBA! Soubor nelze otevrit !║",
                    "╚═════════════════════════════╝");
        EXPECT_FG(Screen(), Area::Row(11).Columns(25, 55), "F44444444444444444444444444444F");
        EXPECT_TEXT(Screen(), Area::Row(25),
                    "Stiskni ENTER pro navrat do hl.menu                                             ");
      })
      .Space();
  RunToIdle();
  EXPECT_TRUE(MainScreenIsBack());
  EXPECT_EQ(DirectoryNames("DISKY"), std::vector<std::string>{});
  EXPECT_FALSE(FileExists("print.txt"));
}

}  // namespace
