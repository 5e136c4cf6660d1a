/*
 * Turns the current writer's entry text into the older form by replacing only the check after the
 * END line's last tab.
 */
#include "support/older_journal.h"

#include "journal/entry_writer.h"
#include "records/content_digest.h"

std::string OlderDigest(std::string_view bytes) {
  ContentDigest d(DigestKind::Fnv1a64);
  d.Add(bytes);
  return d.Hex();
}

std::string OlderEndLine(std::string_view lines, std::string_view endLine) {
  const size_t tab = endLine.rfind('\t');
  return std::string(endLine.substr(0, tab + 1)) + OlderDigest(lines) + "\n";
}

std::string OlderEntryText(const JournalEntry& e) {
  const std::string text = EntryText(e);
  // Searched from the back, so an earlier "END\t" in the entry's text isn't taken for its closing
  // line.
  const size_t end = text.rfind("END\t");
  return text.substr(0, end) + OlderEndLine(text.substr(0, end), text.substr(end));
}
