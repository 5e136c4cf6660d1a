/*
 * Formats single lines of the payout statement, without line ends, and cuts a finished text back
 * into lines. The header and total builders return strings of their own; the author line and the
 * split lines are views into the caller's storage. Padding drops to nothing for wide fields, which
 * shift what follows instead of being cut.
 */
#include "journal/statement_layout.h"

#include <algorithm>

#include "numbers/number_forms.h"

namespace {

constexpr std::string_view BlankRun = "                                ";

// n blanks (none for n below 1): the columns of a line need fewer than
// BlankRun holds.
std::string_view Blanks(int n) { return BlankRun.substr(0, n > 0 ? static_cast<size_t>(n) : 0); }

int Length(std::string_view text) { return static_cast<int>(text.size()); }

}  // namespace

std::string StatementProjectLine(std::string_view project) { return "Projekt: " + std::string(project); }

std::string StatementPriceLine(std::string_view price) { return "Cena/kus: " + std::string(price) + ",- Kc"; }

std::string StatementSoldLine(std::string_view sold) { return "Prodano: " + std::string(sold) + " ks"; }

std::string StatementTotalLine(std::string_view total) {
  std::string line(StatementTotalTitle);
  // A total wider than its column pushes the words ",- Kc" right.
  line.append(static_cast<size_t>(std::max(0, 15 - Length(total))), ' ');
  return line.append(total).append(",- Kc");
}

// The view returned holds until buffer next changes, and name must not point into buffer, which is
// cleared first.
std::string_view StatementAuthorLine(std::string& buffer, std::string_view name, const Real6& share, int32_t paid) {
  char wholeText[FormBufferSize], fixedText[FormBufferSize], paidText[FormBufferSize];
  const int wholeDigits = static_cast<int>(IntegerChars(RoundedToInt32(share.Value()), wholeText));
  const std::string_view amount(paidText, IntegerChars(paid, paidText));
  buffer.clear();
  // Jan Novak with a share of 60 gets 25 - (2 + 9) = 14 blanks after the fixed six, which puts the
  // decimal point at offset 31.
  buffer.append(name).append("      ").append(Blanks(25 - (wholeDigits + Length(name))));
  buffer.append(fixedText, FixedChars(share, 3, fixedText)).append(" %");
  buffer.append(Blanks(13 - Length(amount))).append(amount).append(" Kc");
  return buffer;
}

std::vector<std::string_view> StatementTextLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A CR belongs to the line end only before an LF; a last line without LF keeps it.
    if (!line.empty() && line.back() == '\r' && end != std::string_view::npos) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}
