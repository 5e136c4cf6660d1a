// The program's colours: the sixteen PC colours by name, and what each part
// of the screen is drawn in. Every colour the screens set comes from here.
#pragma once

// The PC text-mode colours (0-7 also the background colours).
namespace Pc {
inline constexpr int Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, Magenta = 5, Brown = 6, LightGray = 7,
                     DarkGray = 8, LightBlue = 9, LightGreen = 10, LightCyan = 11, LightRed = 12,
                     LightMagenta = 13, Yellow = 14, White = 15;
}  // namespace Pc

// The roles.
//
//   role                 colour       where
namespace Palette {
inline constexpr int TitleBack = Pc::White;         // title bar, clock and hint bar background
inline constexpr int TitleText = Pc::Blue;          // "Tivorka platy"
inline constexpr int ClockText = Pc::Black;         // time, date, weekday
inline constexpr int HintText = Pc::Black;          // the hint bar's words
inline constexpr int HintKey = Pc::Red;             // the hint bar's key names (F.., TAB, ENTER, MEZERNIK)
inline constexpr int ShadeBack = Pc::Black;         // the shaded work area
inline constexpr int ShadeText = Pc::DarkGray;
inline constexpr int BoxBack = Pc::LightGray;       // every dialog box
inline constexpr int BoxBorder = Pc::White;         // its double line
inline constexpr int BoxText = Pc::Black;           // its labels, the record view's column titles
inline constexpr int ButtonBack = Pc::Green;        // "Ano" / "Ne"
inline constexpr int ButtonSelected = Pc::White;
inline constexpr int ButtonPlain = Pc::Black;
inline constexpr int ErrorText = Pc::Red;           // error box, refusals, "Zadne dalsi soubory"
inline constexpr int FieldBack = Pc::Black;         // input fields and the chooser bar
inline constexpr int InputText = Pc::LightGray;     // typed text and numbers; a retry
inline constexpr int CountInputText = Pc::White;    // the typed piece count
inline constexpr int EchoText = Pc::Yellow;         // a project, price, file name or count taken
inline constexpr int AuthorEchoText = Pc::White;    // an author's name or share taken
inline constexpr int ConfirmedText = Pc::LightGreen;  // the new record's values once confirmed
inline constexpr int ChooserName = Pc::White;       // the name offered by the chooser
inline constexpr int ChosenName = Pc::Green;        // the name taken
inline constexpr int ViewProject = Pc::Magenta;     // the record view's project and price
inline constexpr int ViewSales = Pc::Yellow;        // its pieces sold and gross profit
inline constexpr int ViewAuthors = Pc::Brown;       // its author list
inline constexpr int EndText = Pc::LightGray;       // the screen the program leaves behind
inline constexpr int EndBack = Pc::DarkGray;
}  // namespace Palette
