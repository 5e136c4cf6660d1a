// tvkscreens: the pictures of the manual, made by the program itself.
//
//   tvkscreens OUTDIR
//
// runs the program in-process on the scripted console, in a temporary working
// directory, with the clock standing at Thursday 5 March 1998, 9:07:03, and
// writes into OUTDIR:
//
//   main-screen.svg  the main screen after the start;
//   new-record.svg   the new record dialog filled in, waiting for "Ano"/"Ne";
//   record-view.svg  the record view of a record with three authors;
//   statement.svg    the print.txt that F7 writes for that record.
//
// The screen pictures show the 80x25 cells with the 16 PC text colours and the
// code page 437 glyphs; the statement shows print.txt as a printed page. The
// committed pictures in doc/pictures/ are compared with a fresh run by the
// test "pictures"; after a change of what the program shows, make them anew:
//
//   cmake --build build --target tvkscreens && build/tvkscreens doc/pictures
//
// Exits with 1 (and writes nothing more) when a run does not reach the screen
// it is meant to show, so that a broken operation cannot yield a picture of
// something else.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp437.h"
#include "console/console.h"
#include "console/screen.h"
#include "support/files.h"
#include "support/scripted_console.h"

namespace {

// --- drawing the cells ----------------------------------------------------------

// The 16 PC text colours, by number.
constexpr const char* PcColours[16] = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

// One cell is 10 by 19 pixels. At 16.6 pixels a common monospace font is
// 10 pixels wide, and its box-drawing and shade glyphs reach from the top of
// the cell to its bottom, so that lines of them join.
constexpr int CellWidth = 10;
constexpr int CellHeight = 19;
constexpr int Baseline = 15;  // from the top of the cell
constexpr const char* FontStyle =
    "font-family:'DejaVu Sans Mono','Liberation Mono',Menlo,Consolas,monospace;font-size:16.6px";

// The glyph of a byte as SVG text: XML's own signs escaped.
void AppendGlyph(std::string& out, uint8_t b) {
  switch (b) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    default: out += Cp437Utf8(b);
  }
}

// Whether a byte shows nothing but its background.
bool ShowsBlank(uint8_t b) {
  char32_t u = Cp437Glyph(b);
  return u == U' ' || u == 0x00A0;
}

// Glyphs of one colour side by side on a row: the cells' bytes from a column on.
struct GlyphRun {
  int row = 0;       // from 0
  int column = 0;    // of the first glyph, from 0
  uint8_t look = 0;  // foreground in bits 0-3, blink in bit 7
  std::string bytes;
};

// One text for the run, stretched to exactly its cells, so that a font whose
// glyphs are a little wider or narrower than a cell still keeps the grid.
void AppendRun(std::string& out, const GlyphRun& run) {
  if (run.bytes.empty()) return;
  out += "<text x=\"" + std::to_string(run.column * CellWidth) + "\" y=\"" +
         std::to_string(run.row * CellHeight + Baseline) + "\" textLength=\"" +
         std::to_string(static_cast<int>(run.bytes.size()) * CellWidth) +
         "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"";
  out += PcColours[run.look & 15];
  out += "\">";
  for (char b : run.bytes) AppendGlyph(out, static_cast<uint8_t>(b));
  // A blinking foreground shows for half a second and hides for half a second.
  if (run.look & 0x80)
    out += "<animate attributeName=\"opacity\" values=\"1;0\" dur=\"1s\" calcMode=\"discrete\" "
           "repeatCount=\"indefinite\"/>";
  out += "</text>\n";
}

// Collects the glyphs of one row into runs and writes them: a blank or a
// change of colour ends a run.
class RunWriter {
 public:
  RunWriter(std::string& out, int row) : out_(out) { run_.row = row; }

  void Cell(int column, uint8_t b, uint8_t look) {
    bool blank = ShowsBlank(b);
    bool continues = !run_.bytes.empty() && look == run_.look &&
                     column == run_.column + static_cast<int>(run_.bytes.size());
    if (!continues || blank) {
      AppendRun(out_, run_);
      run_.bytes.clear();
    }
    if (blank) return;
    if (run_.bytes.empty()) {
      run_.column = column;
      run_.look = look;
    }
    run_.bytes += static_cast<char>(b);
  }
  // Writes the run that the row's end ends.
  void Finish() { AppendRun(out_, run_); }

 private:
  std::string& out_;
  GlyphRun run_;
};

// The start of an SVG document of the given size, with its title.
std::string SvgHead(int width, int height, std::string_view title) {
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
         std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
         "\">\n";
  out += "<title>";
  out += title;
  out += "</title>\n";
  return out;
}

// The whole cell screen as an SVG picture: one rectangle for each run of
// equal background in a row, then one text for each run of glyphs of equal
// foreground in a row, every glyph placed at its own cell. Blank cells show
// only their background. The cursor is not drawn (the program hides it).
std::string ScreenSvg(const CellScreen& screen, std::string_view title) {
  const int width = ScreenColumns * CellWidth, height = ScreenRows * CellHeight;
  std::string out = SvgHead(width, height, title);
  out += "<g shape-rendering=\"crispEdges\">\n";
  for (int row = 1; row <= ScreenRows; ++row) {
    int column = 1;
    while (column <= ScreenColumns) {
      int background = (screen.At(column, row).attr >> 4) & 7;
      int end = column;
      while (end < ScreenColumns && ((screen.At(end + 1, row).attr >> 4) & 7) == background) ++end;
      out += "<rect x=\"" + std::to_string((column - 1) * CellWidth) + "\" y=\"" +
             std::to_string((row - 1) * CellHeight) + "\" width=\"" +
             std::to_string((end - column + 1) * CellWidth) + "\" height=\"" + std::to_string(CellHeight) +
             "\" fill=\"" + PcColours[background] + "\"/>\n";
      column = end + 1;
    }
  }
  out += "</g>\n";
  out += "<g style=\"";
  out += FontStyle;
  out += "\">\n";
  for (int row = 1; row <= ScreenRows; ++row) {
    RunWriter runs(out, row - 1);
    for (int column = 1; column <= ScreenColumns; ++column) {
      const Cell& cell = screen.At(column, row);
      runs.Cell(column - 1, cell.ch, static_cast<uint8_t>(cell.attr & 0x8F));
    }
    runs.Finish();
  }
  out += "</g>\n</svg>\n";
  return out;
}

// A text file of CR LF lines (code page 437) as a printed page: black glyphs
// on white, one cell per character, a margin of two cells around the text.
std::string PageSvg(std::string_view bytes, std::string_view title) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string_view::npos) {
      if (start < bytes.size()) lines.push_back(bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  size_t longest = 0;
  for (auto line : lines) longest = std::max(longest, line.size());
  const int margin = 2;
  const int width = (static_cast<int>(longest) + 2 * margin) * CellWidth;
  const int height = (static_cast<int>(lines.size()) + 2 * margin) * CellHeight;
  std::string out = SvgHead(width, height, title);
  out += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
         "\" fill=\"#FFFFFF\" stroke=\"#AAAAAA\"/>\n";
  out += "<g style=\"";
  out += FontStyle;
  out += "\">\n";
  for (size_t i = 0; i < lines.size(); ++i) {
    RunWriter runs(out, static_cast<int>(i) + margin);
    for (size_t k = 0; k < lines[i].size(); ++k)
      runs.Cell(static_cast<int>(k) + margin, static_cast<uint8_t>(lines[i][k]), 0);  // black
    runs.Finish();
  }
  out += "</g>\n</svg>\n";
  return out;
}

// --- running the program --------------------------------------------------------

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "tvkscreens: %s\n", message.c_str());
  std::exit(1);
}

// The clock of every picture: Thursday 5 March 1998, 9:07:03.
void SetPictureClock(ScriptedConsole& console) { console.SetClock(1998, 3, 5, 9, 7, 3); }

// Runs the script to the point where the program waits for a further key and
// checks that the screen then shows `expected` on `row`.
void RunToWait(ScriptedConsole& console, const char* what, int row, std::string_view expected) {
  ScenarioResult r = RunScenario(console);
  if (!r.waitingForKey)
    Fail(std::string(what) + ": the program ended (exit code " + std::to_string(r.exit.code) + ") " +
         r.exit.output);
  if (RowText(TheScreen, row).find(expected) == std::string::npos)
    Fail(std::string(what) + ": row " + std::to_string(row) + " does not show \"" + std::string(expected) +
         "\" but:\n" + ScreenDump(TheScreen));
}

// The record of the pictures: the game Hra at 250 Kc, 120 pieces sold, and
// three authors with their balances.
const std::string HraRecord = CrLfLines({
    "Hra", "250", "120",
    "", "Jan Novak", " 6.00000000000000E+0001", " 1.65600000000000E+0004",
    "", "Petr Svoboda", " 3.75000000000000E+0001", " 1.03500000000000E+0003",
    "", "Eva Mala", " 2.50000000000000E+0000", " 7.25000000000000E+0000",
});

std::string MainScreenPicture() {
  TemporaryWorkingDirectory dir;
  ScriptedConsole console;
  SetPictureClock(console);
  RunToWait(console, "main screen", 25, "F2 Novy Zaznam");
  return ScreenSvg(TheScreen, "Tivorka platy: the main screen");
}

std::string NewRecordPicture() {
  TemporaryWorkingDirectory dir;
  ScriptedConsole console;
  SetPictureClock(console);
  console.F(2).Line("Hra").Line("250").Line("HRA");
  RunToWait(console, "new record", 11, "Vytvorit novou polozku");
  if (RowText(TheScreen, 17).find("HRA") == std::string::npos)
    Fail("new record: the file name is not shown:\n" + ScreenDump(TheScreen));
  return ScreenSvg(TheScreen, "Tivorka platy: the new record dialog, filled in");
}

std::string RecordViewPicture() {
  TemporaryWorkingDirectory dir;
  WriteFileBytes("DISKY/HRA", HraRecord);
  ScriptedConsole console;
  SetPictureClock(console);
  console.F(3).Enter();
  RunToWait(console, "record view", 9, "Eva Mala");
  return ScreenSvg(TheScreen, "Tivorka platy: the record view of a record with three authors");
}

std::string StatementPicture() {
  TemporaryWorkingDirectory dir;
  WriteFileBytes("DISKY/HRA", HraRecord);
  ScriptedConsole console;
  SetPictureClock(console);
  console.F(3).Enter().F(7);
  RunToWait(console, "statement", 9, "Eva Mala");
  std::string statement = ReadFileBytes("print.txt");
  if (statement.find("Celkem vyplaceno") == std::string::npos) Fail("statement: print.txt has no total line");
  return PageSvg(statement, "Tivorka platy: the payout statement print.txt");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: tvkscreens OUTDIR\n");
    return 2;
  }
  std::error_code error;
  std::filesystem::path out = std::filesystem::absolute(argv[1], error);
  if (error || !std::filesystem::is_directory(out, error)) Fail(std::string(argv[1]) + " is not a directory");

  struct Picture {
    const char* name;
    std::function<std::string()> make;
  };
  const Picture pictures[] = {
      {"main-screen.svg", MainScreenPicture},
      {"new-record.svg", NewRecordPicture},
      {"record-view.svg", RecordViewPicture},
      {"statement.svg", StatementPicture},
  };
  // Every picture is made before any is written, so a failure leaves OUTDIR as it was.
  std::vector<std::string> made;
  try {
    for (const Picture& p : pictures) made.push_back(p.make());
  } catch (const std::runtime_error& e) {
    Fail(e.what());
  }
  for (size_t i = 0; i < made.size(); ++i) {
    const std::string path = (out / pictures[i].name).string();
    WriteFileBytes(path, made[i]);
    if (ReadFileBytes(path) != made[i]) Fail("cannot write " + path);
  }
  return 0;
}
