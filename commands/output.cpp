/*
 * Converts text between code page bytes and UTF-8, escapes it for messages, builds CSV rows and
 * aligned tables, and sends bytes to a descriptor or a file. The conversions share a glyph table
 * built on first use and a strict UTF-8 decoder that steps over one bad byte at a time, so that
 * its caller decides what such a byte becomes. Rows and tables are put together in memory and
 * handed to Output, which passes them on in chunks. Output and WholeFileWriter keep their first
 * failure and drop what follows, so success is known only from the last Flush or Close.
 */
#include "commands/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/cp437.h"
#include "files/error_words.h"
#include "files/file_calls.h"
#include "files/file_io.h"

namespace {

// --- code page to UTF-8 --------------------------------------------------------

// The UTF-8 of every byte's glyph, made once: converting a record is then one
// table look-up per byte.
struct GlyphTable {
  // Each glyph has four bytes of room, the longest a UTF-8 character can be, so the glyph of byte
  // b starts at 4 * b: that of 0x41 at 260. The length array tells how many of the four count.
  std::array<char, 4 * 256> bytes{};
  std::array<uint8_t, 256> length{};
  GlyphTable() {
    for (int b = 0; b < 256; ++b) {
      std::string u = Cp437Utf8(static_cast<uint8_t>(b));
      length[static_cast<size_t>(b)] = static_cast<uint8_t>(u.size());
      std::memcpy(&bytes[static_cast<size_t>(b) * 4], u.data(), u.size());
    }
  }
};

const GlyphTable& Glyphs() {
  // A static local is built at the first call, once even when several threads arrive together.
  static const GlyphTable table;
  return table;
}

// --- UTF-8 decoding ------------------------------------------------------------

// The next character of UTF-8 text at i (i moves past it); -1 for a byte that
// does not start a well-formed character (i moves past that byte alone).
long NextCharacter(std::string_view s, size_t& i) {
  // The byte is read unchecked, so i must be below s.size().
  const auto b0 = static_cast<uint8_t>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  size_t n;
  long u;
  // The leading bits give the length n and the first bits of the value. A continuation byte such
  // as 0x9B, or a lead of 0xF8 and above, fits none of the three forms.
  if ((b0 & 0xE0) == 0xC0) {
    n = 2;
    u = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3;
    u = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4;
    u = b0 & 0x07;
  } else {
    ++i;
    return -1;
  }
  // A character cut off by the end of the text is refused here, which keeps the loop below from
  // reading past the end.
  if (i + n > s.size()) {
    ++i;
    return -1;
  }
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    // Each continuation byte adds six bits: C4 8C gives 4, then (4 << 6) | 0x0C = 0x10C, the
    // letter Č.
    u = (u << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past the last character are not UTF-8.
  static constexpr long Least[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Least is indexed by the length: C0 AF decodes to 0x2F, below the 0x80 a two-byte form must
  // reach, so it does not pass for a slash.
  if (u < Least[n] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
    ++i;
    return -1;
  }
  i += n;
  return u;
}

// The letter without its mark, for the Latin letters from U+00C0 to U+017F;
// "?" where there is no such letter (Æ, Œ, Þ, the signs × and ÷).
constexpr std::string_view BaseLetters =
    "AAAAAA?CEEEEIIIIDNOOOOO?OUUUUY?s"   // 00C0
    "aaaaaa?ceeeeiiiidnooooo?ouuuuy?y"   // 00E0
    "AaAaAaCcCcCcCcDd"                   // 0100
    "DdEeEeEeEeEeGgGg"                   // 0110
    "GgGgHhHhIiIiIiIi"                   // 0120
    "Ii??JjKkkLlLlLlL"                   // 0130
    "lLlNnNnNnnNnOoOo"                   // 0140
    "Oo??RrRrRrSsSsSs"                   // 0150
    "SsTtTtTtUuUuUuUu"                   // 0160
    "UuUuWwYyYZzZzZzs";                  // 0170

}  // namespace

void AppendUtf8FromCp437(std::string& out, std::string_view bytes) {
  const GlyphTable& g = Glyphs();
  for (size_t i = 0; i < bytes.size();) {
    // A run of printable ASCII, which stays as it is, at once.
    size_t end = i;
    while (end < bytes.size() && static_cast<uint8_t>(bytes[end]) >= 0x20 && static_cast<uint8_t>(bytes[end]) < 0x7F)
      ++end;
    out.append(bytes.substr(i, end - i));
    // A run that reaches the end leaves no byte to look up, and bytes[end] would lie past the
    // text.
    if (end == bytes.size()) return;
    const auto b = static_cast<uint8_t>(bytes[end]);
    out.append(&g.bytes[static_cast<size_t>(b) * 4], g.length[b]);
    i = end + 1;
  }
}

std::string Utf8FromCp437(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  AppendUtf8FromCp437(out, bytes);
  return out;
}

std::string Cp437FromTyped(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const long u = NextCharacter(utf8, i);
    // NextCharacter has already moved i by one byte, so the loop goes on, and each bad byte gives
    // a "?" of its own.
    if (u < 0) {
      out.push_back('?');
      continue;
    }
    if (u < 0x20 || (u >= 0x7F && u < 0xA0)) continue;  // control characters
    if (u >= 0x0300 && u <= 0x036F) continue;            // a mark typed apart from its letter
    const int b = Cp437FromUnicode(static_cast<char32_t>(u));
    // The code page is asked first, so that a letter it has keeps its mark. Č is not in it and
    // takes BaseLetters[0x10C - 0xC0], index 76, which is C.
    if (b >= 0) {
      out.push_back(static_cast<char>(b));
    } else if (u >= 0xC0 && u < 0xC0 + static_cast<long>(BaseLetters.size())) {
      out.push_back(BaseLetters[static_cast<size_t>(u - 0xC0)]);
    } else {
      out.push_back('?');
    }
  }
  return out;
}

std::string ShownFileName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    const size_t start = i;
    const long u = NextCharacter(name, i);
    if (u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0)) {
      out.append(name.substr(start, i - start));
    } else {
      // Only the first byte is shown as a glyph, and the walk resumes right behind it. The C1
      // control C2 9B thus gives two glyphs, as 9B is then refused on its own.
      i = start + 1;
      AppendUtf8FromCp437(out, name.substr(start, 1));
    }
  }
  return out;
}

size_t TextColumns(std::string_view utf8) {
  size_t n = 0;
  // Continuation bytes (10xxxxxx) are passed over, so C4 8C counts once. Nothing is checked for
  // being well-formed.
  for (char c : utf8)
    if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// --- output ------------------------------------------------------------------

namespace {
constexpr size_t OutputChunk = 64 * 1024;
}

void Output::Write(std::string_view text) {
  if (error_ != 0) return;
  // The buffer has to go first to keep the order. When that fails the text is dropped, since
  // written alone it would follow a gap.
  if (fd_ >= 0 && text.size() >= OutputChunk) {
    // A long text goes out as it is, after what is buffered.
    if (Flush()) WriteOut(text);
    return;
  }
  // With a descriptor the buffer is below OutputChunk after every call; without one it just grows
  // and is read through Text().
  buffer_.append(text);
  if (fd_ >= 0 && buffer_.size() >= OutputChunk) Flush();
}

void Output::Line(std::string_view text) {
  Write(text);
  Write("\n");
}

bool Output::Flush() {
  if (fd_ < 0 || error_ != 0) return error_ == 0;
  WriteOut(buffer_);
  // Cleared after a failure too: error_ stops all later writes, so what is left could not go out
  // anyway.
  buffer_.clear();
  return error_ == 0;
}

void Output::WriteOut(std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    // write may take fewer bytes than offered, as a pipe does, so the loop offers the rest from
    // done on.
    ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno. ENOSPC is put in its place, because error_ left at 0
      // would report success.
      error_ = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
}

std::string EscapedText(std::string_view text) {
  std::string shown;
  AppendShownText(shown, text);
  return shown;
}

void AppendShownText(std::string& shown, std::string_view text) {
  // Most texts are printable ASCII, which stays as it is.
  bool plain = true;
  for (const char c : text) plain &= static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f;
  if (plain) {
    shown.append(text);
    return;
  }
  shown.reserve(shown.size() + text.size());
  auto hex = [&](std::string_view bytes) {
    static constexpr char Hex[] = "0123456789abcdef";
    for (const char c : bytes) {
      const auto u = static_cast<unsigned char>(c);
      shown += "\\x";
      shown.push_back(Hex[u >> 4]);
      shown.push_back(Hex[u & 15]);
    }
  };
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const long u = NextCharacter(text, i);
    // A C1 control (CSI among them) acts on a terminal in UTF-8 too; a byte
    // that is no UTF-8 may make one with the bytes after it.
    if (u < 0 || (u >= 0x80 && u < 0xA0)) {
      // NextCharacter moves i by one byte when it refuses and by two for a C1 control, so the same
      // slice serves both cases.
      hex(text.substr(start, i - start));
      continue;
    }
    if (u >= 0x20 && u != 0x7f) {
      shown.append(text.substr(start, i - start));
      continue;
    }
    // Only values below 0x20 and 0x7f get here, each a single byte, so the byte at start is the
    // whole character.
    switch (u) {
      case 0x1b: shown += "\\e"; break;
      case '\t': shown += "\\t"; break;
      case '\r': shown += "\\r"; break;
      case '\n': shown += "\\n"; break;
      default: hex(text.substr(start, 1));
    }
  }
}

bool ColourWanted(int fd) {
  if (!isatty(fd)) return false;
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour != nullptr && *noColour != '\0') return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

// --- CSV -----------------------------------------------------------------------

bool CsvNumber(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  size_t digits = 0, point = 0;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9')
      ++digits;
    else if (text[i] == '.' && point++ == 0)
      continue;
    else
      return false;
  }
  return digits > 0;
}

namespace {

// Whether a cell gets the guard's leading '.
bool NeedsGuard(std::string_view text) {
  // "-5.20" starts with a listed character but is a number and stays as it is; "-5+3" is no number
  // and gets the guard.
  return !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos && !CsvNumber(text);
}

}  // namespace

std::string CsvGuarded(std::string_view text) {
  if (!NeedsGuard(text)) return std::string(text);
  return "'" + std::string(text);
}

void AppendCsvCell(std::string& out, std::string_view text) {
  // The guard's ' is neither a comma, a quote nor a line break: whether the
  // cell is quoted is up to the text alone.
  const bool quoted = text.find_first_of(",\"\r\n") != std::string_view::npos;
  // The guard goes inside the quotes, so that it is still the first character once a reader has
  // undone the quoting.
  if (quoted) out.push_back('"');
  if (NeedsGuard(text)) out.push_back('\'');
  if (!quoted) {
    out.append(text);
    return;
  }
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

CsvRow& CsvRow::Field(std::string_view cell) {
  // first_ decides on the comma, not an empty text_: an empty first cell adds nothing to text_,
  // yet the next one still needs its comma.
  if (!first_) text_.push_back(',');
  first_ = false;
  AppendCsvCell(text_, cell);
  return *this;
}

std::string CsvRow::Take() {
  text_ += "\r\n";
  std::string row = std::move(text_);
  // A string moved from has no specified content, so it is emptied before the next Field.
  text_.clear();
  first_ = true;
  return row;
}

void CsvRow::AppendTo(std::string& out) {
  out.append(text_);
  out.append("\r\n");
  text_.clear();
  first_ = true;
}

void CsvRow::WriteTo(Output& out) { out.Write(Take()); }

// --- tables --------------------------------------------------------------------

void Table::Cell(std::string_view cell) {
  cells_.append(cell);
  ends_.push_back(cells_.size());
}

void Table::Row(const std::vector<std::string>& cells) {
  // A row always adds exactly columns_.size() cells, extra ones being dropped. Lines finds a
  // cell's column as i % n, so one cell more or less would shift every row after it.
  for (size_t c = 0; c < columns_.size(); ++c) Cell(c < cells.size() ? std::string_view(cells[c]) : "");
}

void Table::Cells(std::initializer_list<std::string_view> cells) {
  auto cell = cells.begin();
  for (size_t c = 0; c < columns_.size(); ++c) Cell(cell != cells.end() ? *cell++ : "");
}

void Table::Clear() {
  cells_.clear();
  ends_.clear();
}

void Table::Lines(std::string& text, Output* out) const {
  const size_t n = columns_.size();
  // Each cell's place in cells_ and the columns it takes, measured once.
  std::vector<size_t> columnsOf(ends_.size());
  std::vector<size_t> width(n);
  for (size_t c = 0; c < n; ++c) width[c] = TextColumns(columns_[c].header);
  // A cell starts where the one before it ends: ends of 3 and 8 put the second cell at 3, with 5
  // bytes. Without columns no cell can be added, so i % n never divides by zero.
  for (size_t i = 0, start = 0; i < ends_.size(); start = ends_[i++]) {
    columnsOf[i] = TextColumns(std::string_view(cells_).substr(start, ends_[i] - start));
    width[i % n] = std::max(width[i % n], columnsOf[i]);
  }

  auto writeRow = [&](auto cellAt, auto columnsAt) {
    const size_t start = text.size();
    for (size_t c = 0; c < n; ++c) {
      const std::string_view cell = cellAt(c);
      // width[c] is the maximum over the header and all cells of the column, so this unsigned
      // difference cannot wrap.
      const size_t pad = width[c] - columnsAt(c);
      if (c > 0) text.append(2, ' ');
      if (columns_[c].align == Align::Right) text.append(pad, ' ');
      text.append(cell);
      if (columns_[c].align == Align::Left && c + 1 < n) text.append(pad, ' ');
    }
    // No trailing blanks (nor those of a cell that ends the line).
    size_t end = text.size();
    while (end > start && text[end - 1] == ' ') --end;
    // The trimming stops at start, so blanks that text held before this row stay.
    text.resize(end);
    text.push_back('\n');
    if (out != nullptr) {
      out->Write(text);
      text.clear();
    }
  };
  writeRow([&](size_t c) { return std::string_view(columns_[c].header); },
           [&](size_t c) { return TextColumns(columns_[c].header); });
  for (size_t row = 0; row < ends_.size(); row += n)
    writeRow(
        [&](size_t c) {
          // row counts cells, not rows: with four columns it goes 0, 4, 8. The very first cell has
          // no end before it and starts at 0.
          const size_t start = row + c == 0 ? 0 : ends_[row + c - 1];
          return std::string_view(cells_).substr(start, ends_[row + c] - start);
        },
        [&](size_t c) { return columnsOf[row + c]; });
}

void Table::AppendTo(std::string& text) const { Lines(text, nullptr); }

void Table::WriteTo(Output& out) const {
  std::string line;
  Lines(line, &out);
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& why) {
  WholeFileWriter file(path);
  file.Write(bytes);
  return file.Close(why);
}

WholeFileWriter::~WholeFileWriter() {
  if (fd_ >= 0) (void)CloseFile(fd_, path_);
}

void WholeFileWriter::Open() {
  // Set before the result is known, so that a failed open is not tried again by the next Write or
  // by Close.
  opened_ = true;
  failure_ = OpenFile(path_, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, fd_, "open", 0666);
  if (failure_) fd_ = -1;
}

void WholeFileWriter::Write(std::string_view bytes) {
  if (!opened_) Open();
  if (!failure_) failure_ = WriteAll(fd_, bytes, path_);
}

bool WholeFileWriter::Close(std::string& why) {
  // A writer that was given no bytes still makes the file, or empties it.
  if (!opened_) Open();
  if (fd_ >= 0) {
    const Failure closed = CloseFile(fd_, path_);
    fd_ = -1;
    // Closing can be the first step to report a failed write, so its result counts, but an earlier
    // failure is kept before it.
    if (!failure_) failure_ = closed;
  }
  if (!failure_) return true;
  why = std::string(failure_.item) + " failed: " + ErrorWords(failure_.code);
  return false;
}
