/*
 * Turns CSV text into a header and rows in one pass. The separator is settled first from the
 * opening line; then one index moves field by field while a line counter follows it, which gives
 * rows and errors their line numbers.
 */
#include "sales/csv_table.h"

namespace {

// ';' or ',' from the first line, counted outside quotes.
char SeparatorOf(std::string_view text) {
  size_t semicolons = 0, commas = 0;
  bool quoted = false;
  for (char c : text) {
    // A doubled quote flips this twice and so changes nothing. For "a;b",c the semicolon lies
    // inside quotes, the counts are 0 and 1, and the answer is ','; a tie gives ',' too.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n' || c == '\r') break;
    if (c == ';') ++semicolons;
    if (c == ',') ++commas;
  }
  return semicolons > commas ? ';' : ',';
}

bool Empty(const CsvTableRow& row) {
  for (const std::string& f : row.fields)
    if (!f.empty()) return false;
  return true;
}

}  // namespace

std::optional<CsvError> ReadCsv(std::string_view text, CsvTable& table) {
  table = {};
  // The mark must go before the parsing, or a quoted first field would not begin with its quote.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const char sep = table.separator = SeparatorOf(text);
  int line = 1;
  bool first = true;
  size_t i = 0;
  while (i < text.size()) {
    CsvTableRow row;
    row.line = line;
    bool ended = false;
    while (!ended) {
      std::string field;
      if (i < text.size() && text[i] == '"') {
        const int opened = line;
        ++i;
        for (;;) {
          if (i >= text.size()) return CsvError{opened, "a quoted field is never closed"};
          const char c = text[i++];
          if (c == '"') {
            if (i < text.size() && text[i] == '"') {
              field += '"';
              ++i;
              continue;
            }
            break;
          }
          if (c == '\n') ++line;
          field += c;
        }
        if (i < text.size() && text[i] != sep && text[i] != '\n' && !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') &&
            text[i] != '\r')
          return CsvError{line, "text after the closing quote of a field"};
      } else {
        while (i < text.size() && text[i] != sep && text[i] != '\n' && text[i] != '\r') field += text[i++];
      }
      row.fields.push_back(std::move(field));
      if (i >= text.size()) {
        ended = true;
      } else if (text[i] == sep) {
        // The row goes on after a separator, so a text ending in "a," comes round once more and
        // gets a second, empty field.
        ++i;
      } else {
        // CR LF is taken as one line end, and a CR alone ends the row too.
        if (text[i] == '\r') ++i;
        if (i < text.size() && text[i] == '\n') ++i;
        ++line;
        ended = true;
      }
    }
    if (first) {
      table.header = std::move(row);
      first = false;
    } else if (!Empty(row)) {
      table.rows.push_back(std::move(row));
    }
  }
  return std::nullopt;
}
