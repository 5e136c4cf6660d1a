/*
 * Looks up an entry's fields by key and takes its lines apart; the parts SplitTabs returns are
 * views into the caller's line.
 */
#include "journal/journal_entry.h"

std::string JournalEntry::Field(std::string_view key) const {
  // The first of duplicate keys wins.
  for (const auto& f : fields)
    if (f.key == key) return f.value;
  return {};
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      parts.push_back(line.substr(start));
      return parts;
    }
    parts.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

bool ParseCount(std::string_view text, int64_t& n) {
  // 18 digits stay below 10^18, so n cannot overflow.
  if (text.empty() || text.size() > 18) return false;
  n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return true;
}
