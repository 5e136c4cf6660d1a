#include "shell/bars.h"

#include <string_view>

#include "console/console.h"
#include "shell/palette.h"
#include "shell/program_state.h"

const char* const DayNames[7] = {"Nedele", "Pondeli", "Utery", "Streda", "Ctvrtek", "Patek", "Sobota"};

const char* const HintTexts[12] = {
    "F2 Novy Zaznam   F3 Prohledni Zaznam   F4 Pridej do Zaznamu   F10 Konec",
    "TAB Vyber moznosti   ENTER Potvrzeni moznosti",
    "Vlozte znaky a cisla   ENTER Dalsi radek",
    "Vlozte jen cisla [Kc]   ENTER Dalsi radek",
    "Zadejte nazev souboru (pismena,cisla,tecka)   ENTER Potvrzeni",
    "Stiskni ENTER pro navrat do hl.menu",
    "Zadejte pojmenovani pomoci pismen",
    "Zadejte udaj v procentech (i s desetinnymi misty)",
    "Dalsi autor?   TAB Vyber   ENTER Potvrzeni",
    "MEZERNIK Dalsi soubor   ENTER Otevreni souboru",
    "ENTER Zavri   F7 Vynuluj platy a uloz pro tisk",
    "Zadejte pocet prodanych kusu",
};

void TitleBar() {
  SetBackColor(Palette::TitleBack);
  MoveCursor(1, 1);
  PutText(std::string(80, ' '));
  ClockDisplay();
  SetTextColor(Palette::TitleText);
  MoveCursor(2, 1);
  PutText("Tivorka platy");
  NewLine();
}

std::string TwoDigits(uint16_t v) {
  std::string text = std::to_string(v);
  if (text.size() == 1) text.insert(text.begin(), '0');
  return text;
}

void ClockDisplay() {
  SetBackColor(Palette::TitleBack);
  SetTextColor(Palette::ClockText);
  // The time is read before the date.
  const ClockReading time = Device().Now();
  State.clock.hour = time.hour;
  State.clock.minute = time.minute;
  State.clock.second = time.second;
  State.clock.hundredths = time.hundredths;
  MoveCursor(72, 1);
  PutText(TwoDigits(State.clock.hour) + ":" + TwoDigits(State.clock.minute) + ":" + TwoDigits(State.clock.second));
  const ClockReading date = Device().Now();
  State.clock.year = date.year;
  State.clock.month = date.month;
  State.clock.day = date.day;
  State.clock.dayOfWeek = date.dayOfWeek;
  // Both fields are written blank-padded to their full width (columns 52-61
  // and 63-69), so that a shorter text after midnight leaves no tail of the
  // longer one; the cursor then stands right behind the weekday name.
  std::string dateText =
      std::to_string(State.clock.day) + "." + std::to_string(State.clock.month) + "." + std::to_string(State.clock.year);
  std::string dayText = DayNames[State.clock.dayOfWeek % 7];
  MoveCursor(52, 1);
  PutText(dateText + std::string(dateText.size() < 10 ? 10 - dateText.size() : 0, ' '));
  MoveCursor(63, 1);
  PutText(dayText + std::string(7 - dayText.size(), ' '));
  MoveCursor(63 + static_cast<int>(dayText.size()), 1);
}

// Each character is tested before it is written: F, T, E and M turn red, a
// blank turns black again, so a key name is red up to the next blank.
void HintBar(Hint hint) {
  std::string_view text = HintTexts[static_cast<int>(hint)];
  SetBackColor(Palette::TitleBack);
  SetTextColor(Palette::HintText);
  MoveCursor(1, 25);
  PutText(std::string(79, ' '));
  MoveCursor(1, 25);
  for (char c : text) {
    if (c == 'F' || c == 'T' || c == 'E' || c == 'M') SetTextColor(Palette::HintKey);
    if (c == ' ') SetTextColor(Palette::HintText);
    PutChar(static_cast<uint8_t>(c));
  }
}

