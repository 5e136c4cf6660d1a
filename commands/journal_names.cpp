/*
 * Reads the journal in blocks of 1 MiB and splits them into lines, carrying an unfinished line
 * over to the next block only when it may name a record. Such a line is reduced to its name field,
 * unescaped, and offered to the candidates still unmarked; a count of those ends the reading
 * early.
 */
#include "commands/journal_names.h"

#include <fcntl.h>

#include "files/file_calls.h"
#include "files/file_io.h"
#include "journal/text_escape.h"

namespace {

// The record a line names: the last field of a BEGIN line, the value of a
// "record" line; false for every other line.
bool RecordOfLine(std::string_view line, std::string_view& escaped) {
  if (line.starts_with("BEGIN\t")) {
    escaped = line.substr(line.rfind('\t') + 1);
    return true;
  }
  if (line.starts_with("record\t")) {
    escaped = line.substr(7);
    return true;
  }
  return false;
}

}  // namespace

Failure JournalNamesRecords(const std::string& path, const std::vector<std::string>& candidates,
                            const std::function<bool(std::string_view, std::string_view)>& same,
                            std::vector<bool>& named) {
  named.assign(candidates.size(), false);
  size_t left = candidates.size();
  if (left == 0) return {};
  int fd = -1;
  if (Failure f = OpenFile(path, O_RDONLY | O_CLOEXEC, fd)) {
    // Code 2 is ENOENT; any other failure to open goes back to the caller.
    if (f.code == 2) return {};  // no journal: it names none
    return f;
  }
  std::string buffer(1 << 20, '\0'), line, name;
  bool atLineStart = true;
  auto take = [&](std::string_view whole) {
    std::string_view escaped;
    if (!RecordOfLine(whole, escaped) || !UnescapeText(escaped, name)) return;
    // There is no break after a match, so one name can mark several equal candidates; left drops
    // once for each, since marked ones are passed over.
    for (size_t i = 0; i < candidates.size(); ++i)
      if (!named[i] && same(candidates[i], name)) named[i] = true, --left;
  };
  Failure failure;
  while (left > 0) {
    size_t got = 0;
    if ((failure = ReadSome(fd, buffer.data(), buffer.size(), got, path))) break;
    if (got == 0) break;
    std::string_view block(buffer.data(), got);
    while (!block.empty()) {
      const size_t lf = block.find('\n');
      const std::string_view piece = block.substr(0, lf);
      // Only a line that may name a record is gathered across blocks.
      if (!line.empty() || (atLineStart && piece.size() < 7 && lf == std::string_view::npos) ||
          (atLineStart && (piece.starts_with("BEGIN\t") || piece.starts_with("record\t"))))
        line.append(piece);
      if (lf == std::string_view::npos) {
        // The next block then begins inside this line, and text there that looks like "BEGIN" is
        // not taken for a line's start.
        atLineStart = false;
        break;
      }
      if (!line.empty()) take(line);
      line.clear();
      atLineStart = true;
      block.remove_prefix(lf + 1);
    }
  }
  (void)CloseFile(fd);
  return failure;
}
