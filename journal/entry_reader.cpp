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
// of format 1 both, until the END line says which the entry has.
struct CheckOfEntry {
  EntryHash hash;
  ContentDigest digest{DigestKind::Fnv1a64};
  // A line of the entry, with its LF.
  void Add(std::string_view line) {
    hash.Add(line);
    hash.Add("\n");
    digest.Add(line);
    digest.Add("\n");
  }
  bool Agrees(std::string_view written) const {
    return written.size() == 16 ? written == digest.Hex() : written == hash.Hex();
  }
};

bool IsKey(std::string_view key) {
  if (key.empty() || key == "author" || key == "BEGIN" || key == "END") return false;
  for (char c : key)
    if (!((c >= 'a' && c <= 'z') || c == '-')) return false;
  return true;
}

// One line of an entry between BEGIN and END, parsed into entry (its field
// or its author); false when it is neither.
bool ParseBodyLine(std::string_view line, JournalEntry& entry, JournalAuthor* author) {
  auto parts = SplitTabs(line);
  if (parts[0] == "author") {
    if (parts.size() != 5 && parts.size() != 8) return false;
    JournalAuthor a;
    if (!UnescapeText(parts[1], a.name)) return false;
    a.share = parts[2];
    a.before = parts[3];
    a.after = parts[4];
    if (parts.size() == 8) {
      a.paid = parts[5];
      a.postage = parts[6];
      a.forfeited = parts[7];
    }
    if (author != nullptr) *author = std::move(a);
    return true;
  }
  if (parts.size() != 2 || !IsKey(parts[0])) return false;
  JournalField f;
  f.key = parts[0];
  if (!UnescapeText(parts[1], f.value)) return false;
  entry.fields.push_back(std::move(f));
  if (author != nullptr) author->name.clear();
  return true;
}

bool ParseBegin(std::string_view line, JournalEntry& entry) {
  auto parts = SplitTabs(line);
  if (parts.size() != 5 || parts[0] != "BEGIN" || parts[1].empty() || parts[2].empty()) return false;
  entry = JournalEntry{};
  entry.kind = parts[1];
  entry.id = parts[2];
  entry.localTime = parts[3];
  return UnescapeText(parts[4], entry.record);
}

// The END line's count and check.
bool ParseEnd(std::string_view line, int64_t& lines, std::string& check) {
  auto parts = SplitTabs(line);
  if (parts.size() != 3 || parts[0] != "END" || (parts[2].size() != 16 && !IsHashText(parts[2]))) return false;
  check = parts[2];
  return ParseCount(parts[1], lines);
}

}  // namespace

// --- reading ---------------------------------------------------------------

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
  size_t want = 64 * 1024;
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

bool JournalReader::GetLine(std::string& line, bool& complete) {
  for (;;) {
    const size_t from = static_cast<size_t>(offset_ - bufferStart_);
    size_t lf = buffer_.find('\n', from);
    if (lf != std::string::npos) {
      line.assign(buffer_, from, lf - from);
      offset_ = bufferStart_ + static_cast<int64_t>(lf) + 1;
      ++line_;
      complete = true;
      return true;
    }
    if (!Fetch()) {
      if (error_) return false;
      if (from >= buffer_.size()) return false;
      line.assign(buffer_, from, std::string::npos);
      offset_ = bufferStart_ + static_cast<int64_t>(buffer_.size());
      ++line_;
      complete = false;
      return true;
    }
  }
}

ReadStatus JournalReader::Next(JournalEntry& entry, const std::function<void(const JournalAuthor&)>& onAuthor) {
  if (error_) return ReadStatus::Failed;
  std::string line;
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
  if (!ParseBegin(line, entry)) return torn(false);
  const int64_t bodyOffset = offset_, bodyLine = line_;

  // First pass: the check and the line count, nothing kept.
  CheckOfEntry check;
  check.Add(line);
  int64_t count = 1;
  JournalEntry scratch;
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
      std::string written;
      if (!ParseEnd(line, lines, written) || lines != count || !check.Agrees(written)) return torn(false);
      check_ = std::move(written);
      break;
    }
    if (line.rfind("BEGIN\t", 0) == 0) return torn(true);
    scratch.fields.clear();
    if (!ParseBodyLine(line, scratch, nullptr)) return torn(false);
    check.Add(line);
    ++count;
  }
  end_ = offset_;
  const int64_t afterEnd = offset_, afterEndLine = line_;

  // Second pass: the entry handed out.
  SeekTo(bodyOffset, bodyLine);
  for (int64_t i = 1; i < count; ++i) {
    if (!GetLine(line, complete)) return ReadStatus::Failed;  // the file changed under us
    JournalAuthor a;
    const size_t fieldsBefore = entry.fields.size();
    ParseBodyLine(line, entry, &a);
    if (entry.fields.size() != fieldsBefore) continue;
    if (onAuthor)
      onAuthor(a);
    else
      entry.authors.push_back(std::move(a));
  }
  SeekTo(afterEnd, afterEndLine);
  return ReadStatus::Entry;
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
  std::string written;
  if (!ParseEnd(lines.back(), count, written) || count != static_cast<int64_t>(lines.size()) - 1 ||
      !check.Agrees(written))
    return false;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    JournalAuthor a;
    const size_t fieldsBefore = entry.fields.size();
    if (!ParseBodyLine(lines[i], entry, &a)) return false;
    if (entry.fields.size() == fieldsBefore) entry.authors.push_back(std::move(a));
  }
  return true;
}
