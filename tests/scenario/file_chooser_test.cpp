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
const std::string EndOfList = "Zadne dalsi soubory";

class FileChooserTest : public ScenarioTest {
 protected:
  // The black bar of row 12 as it stands: columns 32 to 48.
  std::string Bar() const { return Cells(12, 32, 48); }
  bool MainScreenIsBack() const { return Cells(12, 30, 50) == Repeat("\u2592", 21) && Cells(25, 1, 14) == "F2 Novy Zaznam"; }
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

// What the bar must show for a name of at most 16 characters: nothing else.
std::string BarWith(const std::string& name) { return " " + name + std::string(16 - name.size(), ' '); }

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
    EXPECT_EQ(CellsText(s, 10, 30, 30) + CellsText(s, 13, 50, 50), "\u2554\u255D");
    EXPECT_EQ(CellsText(s, 11, 31, 49), "   Jmeno souboru   ");
    EXPECT_EQ(FgRow(s, 11).substr(33, 13), std::string(13, '0'));
    EXPECT_EQ(BgRow(s, 11).substr(30, 19), std::string(19, '7'));
    EXPECT_EQ(CellsText(s, 12, 30, 50), "\u2551" + EndOfList + "\u2551");
    EXPECT_EQ(FgRow(s, 12).substr(30, 19), std::string(19, '4'));
    EXPECT_EQ(BgRow(s, 12).substr(30, 19), std::string(19, '0'));
    EXPECT_EQ(CellsText(s, 25, 1, 46), "MEZERNIK Dalsi soubor   ENTER Otevreni souboru");
    EXPECT_TRUE(MainScreenIsBack()) << ScreenDump(TheScreen);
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
          std::string bar = Bar();
          EXPECT_EQ(FgRow(Screen(), 12).substr(31, 17), std::string(17, 'F'));
          EXPECT_EQ(BgRow(Screen(), 12).substr(31, 17), std::string(17, '0'));
          shown.push_back(bar.substr(1, bar.find_last_not_of(' ')));
          EXPECT_EQ(bar, BarWith(shown.back())) << "nothing stands beside the name";
        })
        .Space();
  RunToIdle();
  EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()), offered);
  EXPECT_EQ(shown.size(), offered.size()) << "each name once";

  // SPACE on the last name ends the list although names were shown.
  ASSERT_EQ(console.pauses.size(), 1u);
  EXPECT_EQ(CellsText(console.pauses[0].screen, 12, 31, 49), EndOfList);
  EXPECT_EQ(FgRow(console.pauses[0].screen, 12).substr(30, 19), std::string(19, '4'));
  EXPECT_TRUE(MainScreenIsBack()) << ScreenDump(TheScreen);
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
      .Then([&] { EXPECT_EQ(Bar(), " " + longName); })
      .Space()
      .Then([&] { EXPECT_EQ(Bar(), BarWith(shortName)); })
      .Space();
  RunToIdle();
  EXPECT_TRUE(MainScreenIsBack());
}

TEST_F(FileChooserTest, AnExtendedKeySkipsOneName) {
  for (const char* name : {"A1", "B2", "C3"}) WriteFileBytes(std::string("DISKY/") + name, Record);
  const std::vector<std::string> order = ListingOrder();
  console.F(3)
      .Then([&] { EXPECT_EQ(Bar(), BarWith(order[0])); })
      .Extended(Scan::Right)  // 0 moves on to the second name, the scan code to the third
      .Then([&] { EXPECT_EQ(Bar(), BarWith(order[2])); })
      .Space();
  RunToIdle();
  EXPECT_TRUE(MainScreenIsBack()) << "the third name was the last";
}

TEST_F(FileChooserTest, ALongNameIsShownCutToTheBarAndOpenedWhole) {
  const std::string name = "Zaznam\rprodeje-2025-brezen.txt";
  WriteFileBytes("DISKY/" + name, CrLfLines({"Dlouhe jmeno", "7", "3", "", "A", " 1.00000000000000E+0001", "0"}));
  console.F(3)
      .Then([&] {
        EXPECT_EQ(Bar(), " Zaznam?prodeje-2") << "a carriage return is shown, not obeyed";
        EXPECT_EQ(Cells(12, 49, 50), " \u2551") << "the box's inside and border stay";
        EXPECT_EQ(BgRow(Screen(), 12).substr(48, 2), "77");
      })
      .Enter();
  RunToIdle();
  ASSERT_EQ(console.pauses.size(), 1u);
  const CellScreen& echo = console.pauses[0].screen;
  EXPECT_EQ(CellsText(echo, 12, 33, 48), "Zaznam?prodeje-2");
  EXPECT_EQ(FgRow(echo, 12).substr(32, 16), std::string(16, '2')) << "the chosen name turns green";
  EXPECT_EQ(BgRow(echo, 12).substr(32, 16), std::string(16, '0'));
  EXPECT_EQ(Cells(4, 4, 40), "Dlouhe jmeno (7,- Kc/kus) 3ks -> ZISK");
  EXPECT_EQ(Cells(25, 1, 46), "ENTER Zavri   F7 Vynuluj platy a uloz pro tisk");
}

TEST_F(FileChooserTest, AFileDeletedBeforeEnterGivesTheErrorBox) {
  WriteFileBytes("DISKY/ATLAS", Record);
  console.F(3)
      .Then([] { ASSERT_EQ(unlink("DISKY/ATLAS"), 0); })
      .Enter()
      .Wait(2000)  // outlasts the pause after the echo, so the check below sees the box
      .Then([&] {
        EXPECT_EQ(Cells(10, 25, 25) + Cells(12, 55, 55), "\u2554\u255D");
        EXPECT_EQ(Cells(11, 26, 54), "CHYBA! Soubor nelze otevrit !");
        EXPECT_EQ(FgRow(Screen(), 11).substr(25, 29), std::string(29, '4'));
        EXPECT_EQ(Cells(25, 1, 35), "Stiskni ENTER pro navrat do hl.menu");
      })
      .Space();
  RunToIdle();
  EXPECT_TRUE(MainScreenIsBack()) << ScreenDump(TheScreen);
  EXPECT_EQ(DirectoryNames("DISKY"), std::vector<std::string>{});
  EXPECT_FALSE(FileExists("print.txt"));
}

}  // namespace
