/*
 * Turns a sales report, already split into a CSV table, into checked rows and a list of problems.
 * A profile's mapping text is found by ProfileMapping and applied to the column names by
 * ApplyColumnMapping; ReadReport then looks those names up in the header and reads the rows
 * through them. A mapping has to be applied before ReadReport runs, since the column positions are
 * fixed at its start. No state is kept between calls: results go into the caller's objects.
 */
#include "sales/sales_report.h"

#include <cctype>

#include "numbers/field_rules.h"

namespace {

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Compares byte by byte after trimming. The casts keep bytes above 127 from reaching tolower as
// negative values, which is undefined behaviour.
bool SameName(std::string_view a, std::string_view b) {
  a = Trimmed(a), b = Trimmed(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The index of the column named, or -1.
int ColumnOf(const CsvTableRow& header, std::string_view name) {
  // When two header fields match, the leftmost wins.
  for (size_t i = 0; i < header.fields.size(); ++i)
    if (SameName(header.fields[i], name)) return static_cast<int>(i);
  return -1;
}

// The length of a thousands separator at text[i], or 0.
size_t GroupSeparatorAt(std::string_view text, size_t i) {
  if (text[i] == ' ') return 1;
  // Near the end of the text substr returns fewer bytes, so a cut-off sequence compares unequal
  // instead of reading past the end.
  if (text.substr(i, 2) == "\xC2\xA0") return 2;
  if (text.substr(i, 3) == "\xE2\x80\xAF") return 3;
  return 0;
}

}  // namespace

// Parts are applied as they are read: a role given twice keeps its last name, and a refusal leaves
// the parts before it already applied to columns.
std::optional<std::string> ApplyColumnMapping(std::string_view mapping, ReportColumns& columns) {
  while (!mapping.empty()) {
    const size_t comma = mapping.find(',');
    const std::string_view part = Trimmed(mapping.substr(0, comma));
    // The npos test ends the loop: npos + 1 wraps to 0, and substr(0) would give the same text
    // again.
    mapping = comma == std::string_view::npos ? std::string_view{} : mapping.substr(comma + 1);
    const size_t equals = part.find('=');
    if (equals == std::string_view::npos)
      return "\"" + std::string(part) + "\" is no ROLE=NAME (a mapping is like pieces=Qty,product=Title)";
    const std::string_view role = Trimmed(part.substr(0, equals)), name = Trimmed(part.substr(equals + 1));
    // An empty name would match a blank header field in ColumnOf.
    if (name.empty()) return "the column of " + std::string(role) + " has an empty name";
    std::string* into = role == "record"    ? &columns.record
                        : role == "product" ? &columns.product
                        : role == "pieces"  ? &columns.pieces
                        : role == "date"    ? &columns.date
                        : role == "ref"     ? &columns.ref
                                            : nullptr;
    if (into == nullptr)
      return "\"" + std::string(role) + "\" is no column of a report (record, product, pieces, date, ref)";
    *into = name;
  }
  return std::nullopt;
}

// The first line with exactly this name wins, case included. A line holding the name alone gives
// an empty mapping, which ApplyColumnMapping accepts without changing a column.
std::optional<std::string> ProfileMapping(std::string_view profiles, std::string_view name) {
  while (!profiles.empty()) {
    const size_t lf = profiles.find('\n');
    std::string_view line = profiles.substr(0, lf);
    profiles = lf == std::string_view::npos ? std::string_view{} : profiles.substr(lf + 1);
    // Trimmed removes only spaces and tabs, so the carriage return of a CRLF line has to go first.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trimmed(line);
    if (line.empty() || line[0] == '#') continue;
    size_t end = 0;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    if (line.substr(0, end) == name) return std::string(Trimmed(line.substr(end)));
  }
  return std::nullopt;
}

std::optional<int32_t> ReportPieces(std::string_view text) {
  text = Trimmed(text);
  std::string word;
  size_t i = 0;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) word += text[i++];
  // Digits in groups: the first of one to three, then three after each separator.
  size_t group = 0;
  bool grouped = false;
  for (; i < text.size(); ++i) {
    if (const size_t sep = GroupSeparatorAt(text, i)) {
      // Checks the group the separator closes: "1234 567" fails with four digits in front, "1 00
      // 000" with two in the middle, and a doubled separator with none.
      if (group == 0 || group > 3 || (grouped && group != 3)) return std::nullopt;
      grouped = true;
      group = 0;
      // The loop's own ++i steps over the separator's last byte.
      i += sep - 1;
      continue;
    }
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    word += text[i];
    ++group;
  }
  // The last group has no separator after it, so it is checked here: "12 50" is refused, while
  // "1234" passes as ungrouped. This also refuses text without digits, so word is not empty below.
  if (group == 0 || (grouped && group != 3)) return std::nullopt;
  return PiecesFromWord(word[0] == '+' ? std::string_view(word).substr(1) : std::string_view(word));
}

// Rows and problems are appended. The problems vector must come in empty, because any entry in it
// stops the reading after the header checks.
void ReadReport(const CsvTable& table, const ReportColumns& columns, std::vector<ReportRow>& rows,
                std::vector<ReportProblem>& problems) {
  const int record = ColumnOf(table.header, columns.record), product = ColumnOf(table.header, columns.product);
  const int pieces = ColumnOf(table.header, columns.pieces);
  const int date = ColumnOf(table.header, columns.date), ref = ColumnOf(table.header, columns.ref);
  const int line = table.header.line;
  if (record < 0 && product < 0)
    problems.push_back({line, "the header has no column \"" + columns.record + "\" or \"" + columns.product +
                                  "\" (name the record's column with --columns record=NAME or product=NAME)"});
  if (record >= 0 && product >= 0)
    problems.push_back({line, "the header has both a column \"" + columns.record + "\" and \"" + columns.product +
                                  "\": one of them names the record"});
  if (pieces < 0)
    problems.push_back({line, "the header has no column \"" + columns.pieces +
                                  "\" (name the column of the pieces with --columns pieces=NAME)"});
  if (!problems.empty()) return;
  // A column the header lacks (-1) and a row too short to reach its column both read as empty
  // text.
  auto field = [](const CsvTableRow& row, int i) -> std::string {
    return i >= 0 && static_cast<size_t>(i) < row.fields.size() ? row.fields[static_cast<size_t>(i)] : std::string();
  };
  for (const CsvTableRow& r : table.rows) {
    ReportRow row;
    row.line = r.line;
    row.record = std::string(Trimmed(field(r, record)));
    row.product = std::string(Trimmed(field(r, product)));
    row.date = std::string(Trimmed(field(r, date)));
    row.ref = std::string(Trimmed(field(r, ref)));
    const std::string piecesText = field(r, pieces);
    // Both checks run before the row is dropped, so one row can report a missing name and bad
    // pieces together.
    bool bad = false;
    if (row.record.empty() && row.product.empty()) {
      problems.push_back({r.line, std::string("no ") + (record >= 0 ? "record" : "product") + " in column \"" +
                                      (record >= 0 ? columns.record : columns.product) + "\""});
      bad = true;
    }
    if (Trimmed(piecesText).empty()) {
      problems.push_back({r.line, "no pieces in column \"" + columns.pieces + "\""});
      bad = true;
    } else if (const std::optional<int32_t> n = ReportPieces(piecesText)) {
      row.pieces = *n;
    } else {
      problems.push_back({r.line, "\"" + piecesText + "\" is not a whole number of pieces"});
      bad = true;
    }
    if (!bad) rows.push_back(std::move(row));
  }
}
