// What the commands print: text from records converted to UTF-8 as the screens
// show it, text from the command line converted to the code page as typed text
// is, CSV for machines and aligned tables for a person, on a buffered output
// that reports a failed write.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/failure.h"

// --- text --------------------------------------------------------------------

// Code page 437 bytes as UTF-8, each byte as the glyph the screen shows for it:
// bytes 1-31 and 127 as their symbols (smileys, arrows, the house), byte 0 as a
// blank. The result never holds a control character.
std::string Utf8FromCp437(std::string_view bytes);
// Appends the same to out.
void AppendUtf8FromCp437(std::string& out, std::string_view bytes);

// Text typed on the command line (UTF-8) in the code page, as the screens take
// typed text: a character of the code page as its byte, a letter the code page
// lacks as its base letter (Č -> C, ř -> r, ů -> u), anything else as "?".
// Control characters are dropped, as typed control keys are; a byte that is
// not UTF-8 counts as a character the code page lacks.
std::string Cp437FromTyped(std::string_view utf8);

// A file name of the records directory for showing: a name that is UTF-8
// without control characters stays as it is; any other byte is shown as its
// code page glyph.
std::string ShownFileName(std::string_view name);

// Text from the command line or a file, for a message: every control
// character shown as an escape (ESC as \e, BEL as \x07, TAB as \t, CR as
// \r, LF as \n, any other as \xNN, a C1 control such as U+009B as its UTF-8
// bytes \xc2\x9b), and so is a byte that is not UTF-8, so that nothing
// echoed acts on the terminal; a backslash stays as it is.
std::string EscapedText(std::string_view text);
// Appends the same to out.
void AppendShownText(std::string& out, std::string_view text);

// The number of characters (code points) of UTF-8 text: the columns it takes
// on a terminal, since every code page glyph takes one.
size_t TextColumns(std::string_view utf8);

// --- output ------------------------------------------------------------------

// Standard output or standard error, gathered in a buffer and written out in
// large pieces. A failed write is kept (the first one) and every later write
// is dropped, so a command checks once, at its end. Without a descriptor the
// text stays in the buffer (for tests).
class Output {
 public:
  explicit Output(int fd = -1) : fd_(fd) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { Flush(); }

  void Write(std::string_view text);
  void Line(std::string_view text);  // the text and LF
  // Writes out what is buffered; false when a write has failed (errno kept in Error()).
  bool Flush();
  int Error() const { return error_; }
  // The text kept (only without a descriptor).
  const std::string& Text() const { return buffer_; }
  int Descriptor() const { return fd_; }

 private:
  void WriteOut(std::string_view text);  // to fd_, error_ set when it fails

  int fd_;
  int error_ = 0;
  std::string buffer_;
};

// Writes bytes to the file at path (made, or replaced), for a file a command
// is asked to write (a statement). False with the reason in words.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& why);

// The same, the bytes given a piece at a time: the file is made (or emptied)
// at the first piece, and once a step has failed the later pieces are
// dropped; Close gives the first failure, in the words of WriteWholeFile.
class WholeFileWriter {
 public:
  explicit WholeFileWriter(std::string path) : path_(std::move(path)) {}
  WholeFileWriter(const WholeFileWriter&) = delete;
  WholeFileWriter& operator=(const WholeFileWriter&) = delete;
  ~WholeFileWriter();  // a file not closed is closed

  void Write(std::string_view bytes);
  bool Close(std::string& why);

 private:
  void Open();
  std::string path_;
  int fd_ = -1;
  bool opened_ = false;
  Failure failure_;
};

// Whether the descriptor is a terminal that may be given colour: a terminal,
// NO_COLOR unset or empty, TERM set and not "dumb".
bool ColourWanted(int fd);

// --- CSV (RFC 4180) ----------------------------------------------------------

// Whether a CSV cell is a number: an optional sign, digits, at most one point.
bool CsvNumber(std::string_view text);
// A cell as a spreadsheet must not run it: a text that starts with =, +, -,
// @, TAB or CR gets a leading ' (a spreadsheet would take it for a formula);
// a number is never touched.
std::string CsvGuarded(std::string_view text);
// Appends one cell to out as a row holds it: guarded, and quoted when it must be.
void AppendCsvCell(std::string& out, std::string_view cell);

// One CSV row: each field guarded (CsvGuarded), quoted when it holds a comma,
// a quote, CR or LF (a quote doubled inside), fields joined by commas, the row
// ended by CR LF.
class CsvRow {
 public:
  CsvRow& Field(std::string_view text);
  // The row's text with its CR LF; the row is empty again afterwards.
  std::string Take();
  // The same appended to out; the row keeps its room for the next.
  void AppendTo(std::string& out);
  void WriteTo(Output& out);

 private:
  std::string text_;
  bool first_ = true;
};

// The UTF-8 byte-order mark that --bom writes in front of a CSV, for the
// spreadsheets that take a file without it for another encoding.
inline constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// --- aligned tables ------------------------------------------------------------

// A table for a person: a header row and rows of UTF-8 cells, each column as
// wide as its widest cell, columns two blanks apart, numbers aligned right.
// The last column has no trailing blanks.
class Table {
 public:
  enum class Align { Left, Right };
  struct Column {
    std::string header;
    Align align = Align::Left;
  };
  explicit Table(std::vector<Column> columns) : columns_(std::move(columns)) {}
  void Row(const std::vector<std::string>& cells);  // as many cells as columns
  // The same from views: fewer cells than columns leave the rest empty.
  void Cells(std::initializer_list<std::string_view> cells);
  void WriteTo(Output& out) const;
  // Appends the table's lines to text.
  void AppendTo(std::string& text) const;
  bool Empty() const { return ends_.empty(); }
  // No rows again; the room stays for the next ones.
  void Clear();

 private:
  void Cell(std::string_view cell);
  // The lines appended to text, or each written to out and text emptied.
  void Lines(std::string& text, Output* out) const;
  std::vector<Column> columns_;
  std::string cells_;         // every cell's text, one after the other
  std::vector<size_t> ends_;  // where each cell ends in cells_, row by row
};
