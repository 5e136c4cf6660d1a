#include "journal/entry_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "files/file_calls.h"
#include "files/file_io.h"
#include "journal/text_escape.h"
#include "journal/entry_hash.h"
#include "records/content_digest.h"

namespace {

// An entry's check as it is read: the hash of format 2 and the FNV-1a digest
// of format 1, until the END line says which the entry has. The reader works
// out only the one that is likely (an entry that begins with its link to
// the one before has a hash; else the entry has what the entry before it
// had), and reads the entry again for the other in the rare case it has
// that one after all.
struct CheckOfEntry {
  EntryHash hash;
  ContentDigest digest{DigestKind::Fnv1a64};
  bool hashing = true, digesting = true;
  bool digested = false;  // the digest has bytes (made anew only then: its room is large)
  void Reset() {
    hash.Reset();
    if (digested) digest = ContentDigest(DigestKind::Fnv1a64);
    hashing = digesting = true;
    digested = false;
  }
  // Before BEGIN, what the size of the check of the entry before tells at
  // once: after an entry with a hash, so has this one (as Guess finds).
  void Foresee(size_t before) {
    if (before == 64) digesting = false;
  }
  // After BEGIN, from the entry's first line after it and the size of the
  // check of the entry before (0: none).
  void Guess(std::string_view line, size_t before) {
    if (line.rfind("chain\t", 0) == 0 || before == 64)
      digesting = false;
    else if (before == 16)
      hashing = false;
  }
  // A line of the entry whose LF follows it where it is held.
  void Add(std::string_view line) {
    const std::string_view withLf(line.data(), line.size() + 1);
    if (hashing) hash.Add(withLf);
    if (digesting) {
      digest.Add(withLf);
      digested = true;
    }
  }
  // Whether the check written was worked out.
  bool Knows(std::string_view written) const { return written.size() == 16 ? digesting : hashing; }
  // Ends the hash: Reset before the next entry.
  bool Agrees(std::string_view written) {
    return written.size() == 16 ? written == digest.Hex() : hash.EndsAs(written);
  }
};

bool IsKey(std::string_view key) {
  if (key.empty() || key == "author" || key == "BEGIN" || key == "END") return false;
  for (char c : key)
    if (!((c >= 'a' && c <= 'z') || c == '-')) return false;
  return true;
}

// The parts of a line between its TABs, at most Most of them (a line of more
// has n == Most + 1 and its rest unsplit): no line of an entry has more.
struct Parts {
  static constexpr size_t Most = 8;
  std::string_view part[Most + 1];
  size_t n = 0;
  explicit Parts(std::string_view line) {
    for (;;) {
      const size_t tab = n == Most ? std::string_view::npos : line.find('\t');
      if (tab == std::string_view::npos) {
        part[n++] = line;
        return;
      }
      part[n++] = line.substr(0, tab);
      line.remove_prefix(tab + 1);
    }
  }
};

enum class BodyLine { Bad, Field, Author };

// One line of an entry between BEGIN and END, parsed into field or author
// (whose strings are reused); Bad when it is neither.
BodyLine ParseBodyLine(std::string_view line, JournalField& field, JournalAuthor& author) {
  const Parts parts(line);
  const std::string_view* p = parts.part;
  if (p[0] == "author") {
    if (parts.n != 5 && parts.n != 8) return BodyLine::Bad;
    if (!UnescapeText(p[1], author.name)) return BodyLine::Bad;
    author.share.assign(p[2]);
    author.before.assign(p[3]);
    author.after.assign(p[4]);
    const bool payout = parts.n == 8;
    author.paid.assign(payout ? p[5] : std::string_view());
    author.postage.assign(payout ? p[6] : std::string_view());
    author.forfeited.assign(payout ? p[7] : std::string_view());
    return BodyLine::Author;
  }
  if (parts.n != 2 || !IsKey(p[0])) return BodyLine::Bad;
  field.key.assign(p[0]);
  return UnescapeText(p[1], field.value) ? BodyLine::Field : BodyLine::Bad;
}

// An element added at the end of into: one kept in spares when there is one
// (its strings keep their room), else a new one.
template <class T>
T& AddFrom(std::vector<T>& into, std::vector<T>& spares) {
  if (spares.empty()) return into.emplace_back();
  into.push_back(std::move(spares.back()));
  spares.pop_back();
  return into.back();
}

// The fields and authors of an entry handed out before, kept as spares.
template <class T>
void KeepAsSpares(std::vector<T>& from, std::vector<T>& spares) {
  for (T& item : from) spares.push_back(std::move(item));
  from.clear();
}

// The BEGIN line, into entry (made empty first); with spares, what entry
// held before is kept in them for its room.
bool ParseBegin(std::string_view line, JournalEntry& entry, std::vector<JournalField>* spareFields = nullptr,
                std::vector<JournalAuthor>* spareAuthors = nullptr) {
  const Parts parts(line);
  const std::string_view* p = parts.part;
  if (parts.n != 5 || p[0] != "BEGIN" || p[1].empty() || p[2].empty()) return false;
  if (spareFields != nullptr) KeepAsSpares(entry.fields, *spareFields);
  if (spareAuthors != nullptr) KeepAsSpares(entry.authors, *spareAuthors);
  entry.fields.clear();
  entry.authors.clear();
  entry.kind.assign(p[1]);
  entry.id.assign(p[2]);
  entry.localTime.assign(p[3]);
  return UnescapeText(p[4], entry.record);
}

// The END line's count and check.
bool ParseEnd(std::string_view line, int64_t& lines, std::string_view& check) {
  const Parts parts(line);
  if (parts.n != 3 || parts.part[0] != "END" || (parts.part[2].size() != 16 && !IsHashText(parts.part[2])))
    return false;
  check = parts.part[2];
  return ParseCount(parts.part[1], lines);
}

}  // namespace

// The check of the entry being read, kept for the reader's next entries.
struct JournalReader::CheckState : CheckOfEntry {};

// --- reading ---------------------------------------------------------------

JournalReader::JournalReader() = default;

JournalReader::~JournalReader() {
  if (fd_ >= 0) (void)CloseFile(fd_);
}

JournalError JournalReader::Open(const std::string& path, int64_t from) {
  if (fd_ >= 0) (void)CloseFile(fd_);
  fd_ = -1;
  path_ = path;
  buffer_.clear();
  bufferStart_ = offset_ = from;
  line_ = 1;
  eof_ = false;
  limit_ = -1;
  tail_.clear();
  error_ = {};
  if (auto e = OpenFile(path, O_RDONLY | O_CLOEXEC, fd_)) {
    if (errno == ENOENT) {
      eof_ = true;
      return {};
    }
    error_ = e;
    return error_;
  }
  return {};
}

void JournalReader::EndAt(int64_t limit, std::string tail) {
  limit_ = limit;
  tail_ = std::move(tail);
}

bool JournalReader::Fetch() {
  if (eof_ || fd_ < 0) return false;
  // Drop what has been read, so that the buffer stays small.
  if (offset_ - bufferStart_ > (1 << 20)) {
    buffer_.erase(0, static_cast<size_t>(offset_ - bufferStart_));
    bufferStart_ = offset_;
  }
  const size_t have = buffer_.size();
  const int64_t at = bufferStart_ + static_cast<int64_t>(have);
  if (limit_ >= 0 && at >= limit_) {
    // Past the limit: the tail, then the end.
    const auto from = static_cast<size_t>(at - limit_);
    if (from >= tail_.size()) {
      eof_ = true;
      return false;
    }
    buffer_.append(tail_, from, std::string::npos);
    return true;
  }
  size_t want = 256 * 1024;
  if (limit_ >= 0) want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(want), limit_ - at));
  buffer_.resize(have + want);
  size_t n = 0;
  if (auto e = ReadAt(fd_, buffer_.data() + have, want, at, n, path_)) {
    error_ = e;
    buffer_.resize(have);
    return false;
  }
  buffer_.resize(have + n);
  // A file shorter than the limit ends where it ends: the tail never joins it.
  if (n == 0) eof_ = true;
  return n > 0;
}

void JournalReader::SeekTo(int64_t offset, int64_t line) {
  offset_ = offset;
  line_ = line;
  if (offset < bufferStart_ || offset > bufferStart_ + static_cast<int64_t>(buffer_.size())) {
    buffer_.clear();
    bufferStart_ = offset;
    eof_ = fd_ < 0;
  }
}

bool JournalReader::GetLine(std::string_view& line, bool& complete) {
  for (;;) {
    const size_t from = static_cast<size_t>(offset_ - bufferStart_);
    size_t lf = buffer_.find('\n', from);
    if (lf != std::string::npos) {
      line = std::string_view(buffer_).substr(from, lf - from);
      offset_ = bufferStart_ + static_cast<int64_t>(lf) + 1;
      ++line_;
      complete = true;
      return true;
    }
    if (!Fetch()) {
      if (error_) return false;
      if (from >= buffer_.size()) return false;
      line = std::string_view(buffer_).substr(from);
      offset_ = bufferStart_ + static_cast<int64_t>(buffer_.size());
      ++line_;
      complete = false;
      return true;
    }
  }
}

ReadStatus JournalReader::Next(JournalEntry& entry, const std::function<void(const JournalAuthor&)>& onAuthor) {
  if (error_) return ReadStatus::Failed;
  std::string_view line;
  bool complete = true;
  // Past comments and empty lines to the next BEGIN.
  int64_t lineStart = offset_, lineNumber = line_;
  for (;;) {
    lineStart = offset_;
    lineNumber = line_;
    if (!GetLine(line, complete)) return error_ ? ReadStatus::Failed : ReadStatus::End;
    if (complete && (line.empty() || line[0] == '#')) continue;
    break;
  }
  start_ = lineStart;
  startLine_ = lineNumber;

  // A torn part runs from here to the next BEGIN line (or the end).
  auto torn = [&](bool atBegin) {
    // atBegin: the current line is a BEGIN line that starts the next entry.
    if (atBegin) {
      SeekTo(lineStart, lineNumber);
      end_ = lineStart;
      return ReadStatus::TornMiddle;
    }
    for (;;) {
      lineStart = offset_;
      lineNumber = line_;
      if (!GetLine(line, complete)) {
        end_ = offset_;
        return error_ ? ReadStatus::Failed : ReadStatus::TornTail;
      }
      if (line.rfind("BEGIN\t", 0) == 0) {
        SeekTo(lineStart, lineNumber);
        end_ = lineStart;
        return ReadStatus::TornMiddle;
      }
    }
  };

  if (!complete) {
    end_ = offset_;
    return ReadStatus::TornTail;
  }
  if (!ParseBegin(line, entry, &spareFields_, &spareAuthors_)) return torn(false);
  const int64_t bodyOffset = offset_, bodyLine = line_;

  // First pass: the check and the line count. Without onAuthor the entry
  // is gathered as it is checked (nothing of it is handed out before it is
  // whole); with it, nothing is kept, and a second pass hands it out.
  const bool gather = !onAuthor;
  if (!checkState_) checkState_ = std::make_unique<CheckState>();
  CheckOfEntry& check = *checkState_;
  check.Reset();
  check.Foresee(lastCheck_);
  check.Add(line);
  int64_t count = 1;
  for (;;) {
    lineStart = offset_;
    lineNumber = line_;
    if (!GetLine(line, complete)) {
      end_ = offset_;
      return error_ ? ReadStatus::Failed : ReadStatus::TornTail;
    }
    if (!complete) {
      end_ = offset_;
      return ReadStatus::TornTail;
    }
    if (line.rfind("END\t", 0) == 0) {
      int64_t lines = 0;
      std::string_view written;
      if (!ParseEnd(line, lines, written) || lines != count) return torn(false);
      check_.assign(written);
      if (!check.Knows(check_) && !CheckAgain(count)) return ReadStatus::Failed;
      if (!check.Agrees(check_)) return torn(false);
      lastCheck_ = check_.size();
      break;
    }
    if (line.rfind("BEGIN\t", 0) == 0) return torn(true);
    const bool authorLine = line.rfind("author\t", 0) == 0;
    JournalField& field = gather && !authorLine ? AddFrom(entry.fields, spareFields_) : scratchField_;
    JournalAuthor& author = gather && authorLine ? AddFrom(entry.authors, spareAuthors_) : scratchAuthor_;
    if (ParseBodyLine(line, field, author) == BodyLine::Bad) return torn(false);
    if (count == 1) check.Guess(line, lastCheck_);
    check.Add(line);
    ++count;
  }
  end_ = offset_;
  if (gather) return ReadStatus::Entry;
  const int64_t afterEnd = offset_, afterEndLine = line_;

  // Second pass: the entry handed out, its authors one by one.
  SeekTo(bodyOffset, bodyLine);
  for (int64_t i = 1; i < count; ++i) {
    if (!GetLine(line, complete)) return ReadStatus::Failed;  // the file changed under us
    if (line.rfind("author\t", 0) != 0) {
      ParseBodyLine(line, AddFrom(entry.fields, spareFields_), scratchAuthor_);
    } else {
      ParseBodyLine(line, scratchField_, scratchAuthor_);
      onAuthor(scratchAuthor_);
    }
  }
  SeekTo(afterEnd, afterEndLine);
  return ReadStatus::Entry;
}

bool JournalReader::CheckAgain(int64_t lines) {
  CheckOfEntry& check = *checkState_;
  const int64_t afterEnd = offset_, afterEndLine = line_;
  check.Reset();
  SeekTo(start_, startLine_);
  std::string_view line;
  bool complete = true;
  for (int64_t i = 0; i < lines; ++i) {
    if (!GetLine(line, complete) || !complete) return false;  // the file changed under us
    check.Add(line);
  }
  SeekTo(afterEnd, afterEndLine);
  return true;
}

bool ParseEntry(std::string_view text, JournalEntry& entry) {
  if (text.empty() || text.back() != '\n') return false;
  text.remove_suffix(1);
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (;;) {
    size_t lf = text.find('\n', start);
    lines.push_back(text.substr(start, lf == std::string_view::npos ? lf : lf - start));
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  if (lines.size() < 2 || !ParseBegin(lines.front(), entry)) return false;
  CheckOfEntry check;
  for (size_t i = 0; i + 1 < lines.size(); ++i) check.Add(lines[i]);
  int64_t count = 0;
  std::string_view written;
  if (!ParseEnd(lines.back(), count, written) || count != static_cast<int64_t>(lines.size()) - 1 ||
      !check.Agrees(written))
    return false;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    JournalField f;
    JournalAuthor a;
    switch (ParseBodyLine(lines[i], f, a)) {
      case BodyLine::Bad: return false;
      case BodyLine::Field: entry.fields.push_back(std::move(f)); break;
      case BodyLine::Author: entry.authors.push_back(std::move(a)); break;
    }
  }
  return true;
}
