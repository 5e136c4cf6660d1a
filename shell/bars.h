// The two bars of every screen: the title bar on row 1 with the clock, and
// the hint bar on row 25 that says what the screen waits for.
#pragma once

#include <cstdint>
#include <string>

// The weekday names, indexed by the day of the week (0 is Sunday).
extern const char* const DayNames[7];
// The twelve texts of the hint bar, by what the screen waits for.
enum class Hint {
  MainMenu,     // "F2 Novy Zaznam   F3 Prohledni Zaznam ..."
  YesNo,        // "TAB Vyber moznosti   ENTER Potvrzeni moznosti"
  TextLine,     // "Vlozte znaky a cisla   ENTER Dalsi radek"
  PriceLine,    // "Vlozte jen cisla [Kc]   ENTER Dalsi radek"
  FileName,     // "Zadejte nazev souboru (pismena,cisla,tecka)   ENTER Potvrzeni"
  BackToMenu,   // "Stiskni ENTER pro navrat do hl.menu"
  AuthorName,   // "Zadejte pojmenovani pomoci pismen"
  Share,        // "Zadejte udaj v procentech (i s desetinnymi misty)"
  NextAuthor,   // "Dalsi autor?   TAB Vyber   ENTER Potvrzeni"
  Chooser,      // "MEZERNIK Dalsi soubor   ENTER Otevreni souboru"
  RecordView,   // "ENTER Zavri   F7 Vynuluj platy a uloz pro tisk"
  PieceCount,   // "Zadejte pocet prodanych kusu"
};
extern const char* const HintTexts[12];  // indexed by Hint
// Row 1: the program's name and the clock.
void TitleBar();
// The date, weekday and time at the right of row 1, read from the device's
// clock into State.clock.
void ClockDisplay();
// The hint bar (row 25) with the hint's text, key names in red.
void HintBar(Hint hint);
// A number below 100 with a leading zero.
std::string TwoDigits(uint16_t v);
