/*
 * Builds the text of a journal entry line by line: BEGIN, then field and author lines, then END
 * with the line count and the check. Lines before END are counted and, unless the caller takes the
 * check itself, added to check_, so calls must follow the order of the text, Begin first. The
 * record, field values and author names are escaped; the other columns go in as they are and must
 * hold no TAB or LF.
 */
#include "journal/entry_writer.h"

#include <cstring>

#include "journal/text_escape.h"

std::string EntryWriter::Counted(std::string line) {
  line += '\n';
  if (checked_) check_.Add(line);  // the check runs on over every line of the entry
  ++lines_;
  return line;
}

std::string EntryWriter::Begin(std::string_view kind, std::string_view id, std::string_view localTime,
                               std::string_view record) {
  check_.Reset();
  // Begin turns the check back on, so LeaveCheckToCaller has to be called after it, for each
  // entry.
  checked_ = true;
  lines_ = 0;
  std::string line = "BEGIN\t";
  line += kind;
  line += '\t';
  line += id;
  line += '\t';
  line += localTime;
  line += '\t';
  line += EscapeText(record);
  return Counted(std::move(line));
}

std::string EntryWriter::Field(std::string_view key, std::string_view value) {
  std::string line(key);
  line += '\t';
  line += EscapeText(value);
  return Counted(std::move(line));
}

std::string EntryWriter::Author(const JournalAuthor& a) {
  return std::string(AuthorLine(a.name, a.share, a.before, a.after, a.paid, a.postage, a.forfeited));
}

// An author line of the entry, added to line.
void AppendAuthorLine(std::string& line, std::string_view name, std::string_view share, std::string_view before,
                      std::string_view after, std::string_view paid, std::string_view postage,
                      std::string_view forfeited) {
  // Its length first, so that the line goes in with one step for the room
  // and none for each column.
  constexpr std::string_view Head = "author\t";
  // One filled column of the last three brings in all six, so the number of columns tells the two
  // forms apart.
  const bool sixColumns = !paid.empty() || !postage.empty() || !forfeited.empty();
  const std::string_view columns[] = {share, before, after, paid, postage, forfeited};
  const size_t count = sixColumns ? 6 : 3;
  const size_t nameSize = EscapedSize(name);
  // A TAB before each column, and the LF: name Ann with columns 1, 2 and 3 gives 7 + 3 + 3 + 1 =
  // 14, then 17 with the columns.
  size_t total = Head.size() + nameSize + count + 1;
  for (size_t i = 0; i < count; ++i) total += columns[i].size();
  const size_t at = line.size();
  line.resize(at + total);
  char* to = line.data() + at;
  std::memcpy(to, Head.data(), Head.size());
  to = PutEscaped(name, nameSize, to + Head.size());
  for (size_t i = 0; i < count; ++i) {
    *to++ = '\t';
    // An empty view may hold a null pointer, which memcpy must not get even for no bytes.
    if (!columns[i].empty()) std::memcpy(to, columns[i].data(), columns[i].size());
    to += columns[i].size();
  }
  *to = '\n';
}

std::string_view EntryWriter::AuthorLine(std::string_view name, std::string_view share, std::string_view before,
                                         std::string_view after, std::string_view paid, std::string_view postage,
                                         std::string_view forfeited) {
  std::string& line = authorLine_;
  line.clear();
  AppendAuthorLine(line, name, share, before, after, paid, postage, forfeited);
  if (checked_) check_.Add(line);
  ++lines_;
  return line;
}

std::string EntryWriter::End() { return End(check_.Hex()); }

std::string EntryWriter::End(std::string_view check) {
  std::string line = "END\t";
  // BEGIN is counted and END is not: one field and one author give 3.
  line += std::to_string(lines_);
  line += '\t';
  line += check;
  line += '\n';
  check_.Reset();
  lines_ = 0;
  return line;
}

std::string EntryText(const JournalEntry& e) {
  EntryWriter w;
  std::string text = w.Begin(e.kind, e.id, e.localTime, e.record);
  for (const auto& f : e.fields) text += w.Field(f.key, f.value);
  for (const auto& a : e.authors) text += w.Author(a);
  text += w.End();
  return text;
}

std::string ChainedEntryText(const JournalEntry& e, std::string_view chain) {
  JournalEntry chained = e;
  chained.fields.insert(chained.fields.begin(), JournalField{"chain", std::string(chain)});
  return EntryText(chained);
}
