#include "journal/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "base/dos_error.h"
#include "records/content_digest.h"
#include "numbers/number_forms.h"
#include "journal/statement_archive.h"
#include "records/text_stream.h"

namespace {

constexpr std::string_view JournalHeader =
    "# tvkplaty journal, format 1: entries BEGIN..END, fields separated by TAB (see the manual)\n";

JournalError CallFailure(int err, const std::string& path, const char* item) {
  return {ErrorNumberFor(err), path, item};
}

// A line of an entry, with its LF, into the entry's check.
void AddLine(ContentDigest& check, std::string_view line) {
  check.Add(line);
  check.Add("\n");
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

bool IsKey(std::string_view key) {
  if (key.empty() || key == "author" || key == "BEGIN" || key == "END") return false;
  for (char c : key)
    if (!((c >= 'a' && c <= 'z') || c == '-')) return false;
  return true;
}

bool ParseCount(std::string_view text, int64_t& n) {
  if (text.empty() || text.size() > 18) return false;
  n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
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
  if (parts.size() != 3 || parts[0] != "END" || parts[2].size() != 16) return false;
  check = parts[2];
  return ParseCount(parts[1], lines);
}

// Writes all of bytes at the file's current position (or its end, O_APPEND).
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A directory the program may write into: it exists as a directory and has
// the owner's write permission, which the program honours for root too, like
// the read-only mark of a file.
JournalError CheckWritableDirectory(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return CallFailure(errno, dir, "directory");
  if (!S_ISDIR(st.st_mode)) return {3, dir, "directory"};
  if ((st.st_mode & S_IWUSR) == 0) return {5, dir, "directory"};
  return {};
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Opens the journal for appending, creating it (and its directory) when
// needed. created tells whether it is new: its directory must then be synced.
JournalError OpenJournal(int& fd, bool& created) {
  if (auto e = EnsureDirectory(JournalDirectory)) return e;
  created = false;
  // Open for reading too where the journal allows it: Lead looks at its last byte.
  fd = Retried([] { return ::open(JournalPath, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
  if (fd >= 0) {
    created = true;
    return {};
  }
  if (errno != EEXIST) return CallFailure(errno, JournalPath, "open");
  if (HasReadOnlyMark(JournalPath)) return {5, JournalPath, "open"};
  fd = Retried([] { return ::open(JournalPath, O_RDWR | O_APPEND | O_CLOEXEC); });
  if (fd < 0 && errno == EACCES) fd = Retried([] { return ::open(JournalPath, O_WRONLY | O_APPEND | O_CLOEXEC); });
  if (fd < 0) return CallFailure(errno, JournalPath, "open");
  return {};
}

// What must come before new bytes at the journal's end: the header comment
// for an empty journal, an LF after a torn tail.
JournalError Lead(int fd, std::string& lead) {
  lead.clear();
  struct stat st;
  if (::fstat(fd, &st) != 0) return CallFailure(errno, JournalPath, "stat");
  if (st.st_size == 0) {
    lead = JournalHeader;
    return {};
  }
  char last = 0;
  ssize_t n = ::pread(fd, &last, 1, st.st_size - 1);
  if (n < 0) {
    // The journal is open for writing only: look with a second descriptor.
    int rfd = Retried([] { return ::open(JournalPath, O_RDONLY | O_CLOEXEC); });
    if (rfd < 0) return CallFailure(errno, JournalPath, "open");
    n = ::pread(rfd, &last, 1, st.st_size - 1);
    int err = errno;
    ::close(rfd);
    if (n < 0) return {err == EIO ? 30 : ErrorNumberFor(err), JournalPath, "read"};
  }
  if (n == 1 && last != '\n') lead = "\n";
  return {};
}

JournalError SyncAndClose(int fd, const std::string& path) {
  if (Retried([&] { return ::fsync(fd); }) != 0) {
    int err = errno;
    ::close(fd);
    return CallFailure(err, path, "sync");
  }
  if (::close(fd) != 0) return CallFailure(errno, path, "close");
  return {};
}

// The decimal digits of a big whole number, held as base 10^9 limbs from the
// lowest up.
struct BigDecimal {
  std::vector<uint32_t> limbs;
  void Multiply(uint32_t m) {
    uint64_t carry = 0;
    for (auto& l : limbs) {
      uint64_t v = static_cast<uint64_t>(l) * m + carry;
      l = static_cast<uint32_t>(v % 1000000000U);
      carry = v / 1000000000U;
    }
    while (carry != 0) {
      limbs.push_back(static_cast<uint32_t>(carry % 1000000000U));
      carry /= 1000000000U;
    }
  }
  std::string Digits() const {
    std::string s = std::to_string(limbs.empty() ? 0 : limbs.back());
    char part[16];
    for (size_t i = limbs.size() > 0 ? limbs.size() - 1 : 0; i-- > 0;) {
      std::snprintf(part, sizeof part, "%09u", limbs[i]);
      s += part;
    }
    return s;
  }
};

}  // namespace

// --- texts -----------------------------------------------------------------

std::string EscapeText(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  AppendEscapedText(out, raw);
  return out;
}

namespace {

// A byte that stands for itself in an escaped text.
bool Plain(unsigned char c) { return c >= 0x20 && c != 0x7F && c != '\\'; }

// The escaped form of a byte that is not plain, into to (at most 4 bytes);
// gives its length.
size_t EscapeByte(unsigned char c, char* to) {
  static const char hex[] = "0123456789ABCDEF";
  switch (c) {
    case '\\': std::memcpy(to, "\\\\", 2); return 2;
    case '\t': std::memcpy(to, "\\t", 2); return 2;
    case '\n': std::memcpy(to, "\\n", 2); return 2;
    case '\r': std::memcpy(to, "\\r", 2); return 2;
    default:
      to[0] = '\\';
      to[1] = 'x';
      to[2] = hex[c >> 4];
      to[3] = hex[c & 15];
      return 4;
  }
}

// The length of the escaped form of raw.
size_t EscapedSize(std::string_view raw) {
  size_t n = raw.size();
  char unused[4];
  for (unsigned char c : raw)
    if (!Plain(c)) n += EscapeByte(c, unused) - 1;
  return n;
}

// The escaped form of raw at to, which has room for it (EscapedSize); gives
// the end.
char* PutEscaped(std::string_view raw, size_t escapedSize, char* to) {
  if (escapedSize == raw.size()) {  // as it is, in one piece
    if (!raw.empty()) std::memcpy(to, raw.data(), raw.size());
    return to + raw.size();
  }
  for (unsigned char c : raw) {
    if (Plain(c))
      *to++ = static_cast<char>(c);
    else
      to += EscapeByte(c, to);
  }
  return to;
}

}  // namespace

void AppendEscapedText(std::string& out, std::string_view raw) {
  const size_t at = out.size(), n = EscapedSize(raw);
  out.resize(at + n);
  PutEscaped(raw, n, out.data() + at);
}

bool UnescapeText(std::string_view escaped, std::string& raw) {
  raw.clear();
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < escaped.size(); ++i) {
    char c = escaped[i];
    if (c == '\t' || c == '\n') return false;
    if (c != '\\') {
      raw += c;
      continue;
    }
    if (++i == escaped.size()) return false;
    switch (escaped[i]) {
      case '\\': raw += '\\'; break;
      case 't': raw += '\t'; break;
      case 'n': raw += '\n'; break;
      case 'r': raw += '\r'; break;
      case 'x': {
        if (i + 2 >= escaped.size()) return false;
        int hi = hexValue(escaped[i + 1]), lo = hexValue(escaped[i + 2]);
        if (hi < 0 || lo < 0) return false;
        const int v = hi * 16 + lo;
        if (v >= 0x20 && v != 0x7F) return false;  // only what EscapeText writes so
        raw += static_cast<char>(v);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

std::string ExactDecimalFormByLimbs(long double x) {
  if (!std::isfinite(x)) return "0";
  if (x == 0) return "0";
  std::string sign = x < 0 ? "-" : "";
  int exponent = 0;
  long double m = std::frexp(std::fabs(x), &exponent);  // x = m * 2^exponent, 0.5 <= m < 1
  // The 64 bits of the mantissa as a whole number: x = mantissa * 2^e.
  uint64_t mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
  int e = exponent - 64;
  while (e < 0 && (mantissa & 1) == 0) {
    mantissa >>= 1;
    ++e;
  }
  BigDecimal n;
  n.limbs = {static_cast<uint32_t>(mantissa % 1000000000U)};
  mantissa /= 1000000000U;
  while (mantissa != 0) {
    n.limbs.push_back(static_cast<uint32_t>(mantissa % 1000000000U));
    mantissa /= 1000000000U;
  }
  // mantissa * 2^e; for e < 0 that is mantissa * 5^-e / 10^-e.
  for (int i = 0; i < e; ++i) n.Multiply(2);
  for (int i = 0; i < -e; ++i) n.Multiply(5);
  std::string digits = n.Digits();
  if (e >= 0) return sign + digits;
  const size_t decimals = static_cast<size_t>(-e);
  if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
  return sign + digits.substr(0, digits.size() - decimals) + "." + digits.substr(digits.size() - decimals);
}

namespace {

__extension__ typedef unsigned __int128 Wide;

// The decimal digits of v without leading zeros ("0" for 0), written to the
// end of a buffer of 40: their start. In pieces of 19 digits, each made in 64 bits.
char* WideDigits(Wide v, char* end) {
  constexpr uint64_t TenTo19 = 10000000000000000000ULL;
  char* at = end;
  for (;;) {
    uint64_t piece = static_cast<uint64_t>(v % TenTo19);
    v /= TenTo19;
    if (v == 0) {
      do {
        *--at = static_cast<char>('0' + piece % 10);
        piece /= 10;
      } while (piece != 0);
      return at;
    }
    for (int d = 0; d < 19; ++d, piece /= 10) *--at = static_cast<char>('0' + piece % 10);
  }
}

// 5^k for k = 0 to 55 (5^55 < 2^128).
constexpr std::array<Wide, 56> FivePowers = [] {
  std::array<Wide, 56> powers{};
  Wide p = 1;
  for (auto& power : powers) {
    power = p;
    p *= 5;
  }
  return powers;
}();

}  // namespace

std::string ExactDecimalForm(long double x) {
  if (!std::isfinite(x) || x == 0) return "0";
  // |x| = mantissa * 2^e, from the bits of the extended value (a subnormal
  // one has the smallest exponent and no leading bit).
  uint64_t mantissa;
  uint16_t signAndExponent;
  std::memcpy(&mantissa, &x, 8);
  std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&x) + 8, 2);
  const int biased = signAndExponent & 0x7FFF;
  int e = (biased == 0 ? 1 : biased) - 16383 - 63;
  while (e < 0 && (mantissa & 1) == 0) {
    mantissa >>= 1;
    ++e;
  }
  // mantissa * 2^e in 128 bits where it fits (every fraction of a stored
  // balance does): for e < 0, mantissa * 5^-e has the digits, -e of them
  // after the point. Anything larger takes the limbs.
  const int bits = 64 - __builtin_clzll(mantissa);
  Wide v = mantissa;
  if (e >= 0) {
    if (bits + e > 127) return ExactDecimalFormByLimbs(x);
    v <<= e;
  } else {
    // 5^k < 2^(2.33 k): k * 7 / 3 + 1 bits at the most.
    if (-e >= static_cast<int>(FivePowers.size()) || bits + (-e * 7) / 3 + 1 > 127) return ExactDecimalFormByLimbs(x);
    v *= FivePowers[static_cast<size_t>(-e)];
  }
  char buffer[40];
  char* const end = buffer + sizeof buffer;
  const char* first = WideDigits(v, end);
  const auto count = static_cast<size_t>(end - first);
  std::string text;
  if (x < 0) text += '-';
  if (e >= 0) return text.append(first, count);
  const auto decimals = static_cast<size_t>(-e);
  if (count <= decimals) {
    text += "0.";
    text.append(decimals - count, '0');
    return text.append(first, count);
  }
  text.append(first, count - decimals);
  text += '.';
  return text.append(first + count - decimals, decimals);
}

std::string LocalTimeText(std::time_t when) {
  struct tm t;
  localtime_r(&when, &t);
  char text[96];
  long offset = t.tm_gmtoff / 60;
  char offsetSign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %c%02ld%02ld", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, offsetSign, offset / 60, offset % 60);
  return text;
}

std::string NewEventId(std::time_t when) {
  static int counter = 0;
  struct tm t;
  gmtime_r(&when, &t);
  char text[128];
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ-%ld-%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, static_cast<long>(::getpid()), ++counter);
  return text;
}

// --- entries ---------------------------------------------------------------

std::string JournalEntry::Field(std::string_view key) const {
  for (const auto& f : fields)
    if (f.key == key) return f.value;
  return {};
}

std::string EntryWriter::Counted(std::string line) {
  line += '\n';
  if (checked_) check_.Add(line);  // the check runs on over every line of the entry
  ++lines_;
  return line;
}

std::string EntryWriter::Begin(std::string_view kind, std::string_view id, std::string_view localTime,
                               std::string_view record) {
  check_.Reset();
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

namespace {

// An author line of the entry, added to line.
void AppendAuthorLine(std::string& line, std::string_view name, std::string_view share, std::string_view before,
                      std::string_view after, std::string_view paid, std::string_view postage,
                      std::string_view forfeited) {
  // Its length first, so that the line goes in with one step for the room
  // and none for each column.
  constexpr std::string_view Head = "author\t";
  const bool sixColumns = !paid.empty() || !postage.empty() || !forfeited.empty();
  const std::string_view columns[] = {share, before, after, paid, postage, forfeited};
  const size_t count = sixColumns ? 6 : 3;
  const size_t nameSize = EscapedSize(name);
  size_t total = Head.size() + nameSize + count + 1;
  for (size_t i = 0; i < count; ++i) total += columns[i].size();
  const size_t at = line.size();
  line.resize(at + total);
  char* to = line.data() + at;
  std::memcpy(to, Head.data(), Head.size());
  to = PutEscaped(name, nameSize, to + Head.size());
  for (size_t i = 0; i < count; ++i) {
    *to++ = '\t';
    if (!columns[i].empty()) std::memcpy(to, columns[i].data(), columns[i].size());
    to += columns[i].size();
  }
  *to = '\n';
}

}  // namespace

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

std::string EntryWriter::End() { return End(check_.Value()); }

std::string EntryWriter::End(uint64_t check) {
  std::string line = "END\t";
  line += std::to_string(lines_);
  line += '\t';
  line += DigestHex(check);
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

// --- reading ---------------------------------------------------------------

JournalReader::~JournalReader() {
  if (fd_ >= 0) ::close(fd_);
}

JournalError JournalReader::Open(const std::string& path, int64_t from) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_ = path;
  buffer_.clear();
  bufferStart_ = offset_ = from;
  line_ = 1;
  eof_ = false;
  limit_ = -1;
  tail_.clear();
  error_ = {};
  fd_ = Retried([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd_ < 0) {
    if (errno == ENOENT) {
      eof_ = true;
      return {};
    }
    error_ = CallFailure(errno, path, "open");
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
  ssize_t n;
  do n = ::pread(fd_, buffer_.data() + have, want, at);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    error_ = {errno == EIO ? 30 : ErrorNumberFor(errno), path_, "read"};
    buffer_.resize(have);
    return false;
  }
  buffer_.resize(have + static_cast<size_t>(n));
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
  ContentDigest check;
  AddLine(check, line);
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
      if (!ParseEnd(line, lines, written) || lines != count || written != check.Hex()) return torn(false);
      break;
    }
    if (line.rfind("BEGIN\t", 0) == 0) return torn(true);
    scratch.fields.clear();
    if (!ParseBodyLine(line, scratch, nullptr)) return torn(false);
    AddLine(check, line);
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
  ContentDigest check;
  for (size_t i = 0; i + 1 < lines.size(); ++i) AddLine(check, lines[i]);
  int64_t count = 0;
  std::string written;
  if (!ParseEnd(lines.back(), count, written) || count != static_cast<int64_t>(lines.size()) - 1 ||
      written != check.Hex())
    return false;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    JournalAuthor a;
    const size_t fieldsBefore = entry.fields.size();
    if (!ParseBodyLine(lines[i], entry, &a)) return false;
    if (entry.fields.size() == fieldsBefore) entry.authors.push_back(std::move(a));
  }
  return true;
}

// --- writing ---------------------------------------------------------------

JournalError SyncDirectory(const std::string& dir) {
  int fd = Retried([&] { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return CallFailure(errno, dir, "open");
  // EINVAL: a file system that has nothing to sync for a directory.
  if (Retried([&] { return ::fsync(fd); }) != 0 && errno != EINVAL) {
    int err = errno;
    ::close(fd);
    return CallFailure(err, dir, "sync");
  }
  ::close(fd);
  return {};
}

JournalError EnsureDirectory(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return CheckWritableDirectory(dir);
  if (errno != ENOENT) return CallFailure(errno, dir, "directory");
  const std::string parent = ParentOf(dir);
  if (parent != std::string(dir) && parent != "." && parent != "/" && dir != JournalDirectory) {
    if (auto e = EnsureDirectory(parent)) return e;
  } else if (auto e = CheckWritableDirectory(parent)) {
    return e;
  }
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return CallFailure(errno, dir, "mkdir");
  if (auto e = SyncDirectory(dir)) return e;
  return SyncDirectory(parent);
}

JournalError AppendToJournal(std::string_view bytes) {
  int fd = -1;
  bool created = false;
  if (auto e = OpenJournal(fd, created)) return e;
  std::string lead;
  if (auto e = Lead(fd, lead)) {
    ::close(fd);
    return e;
  }
  std::string all = lead;
  all += bytes;
  if (!WriteAll(fd, all)) {
    int err = errno;
    ::close(fd);
    return CallFailure(err, JournalPath, "write");
  }
  if (auto e = SyncAndClose(fd, JournalPath)) return e;
  if (created) return SyncDirectory(JournalDirectory);
  return {};
}

JournalError CheckJournalWritable(bool withStatements) {
  for (const char* path : {JournalDirectory, JournalPath, withStatements ? StatementsDirectory : ""}) {
    struct stat st;
    if (*path == '\0' || ::stat(path, &st) != 0) continue;
    if (HasReadOnlyMark(path)) return {5, path, "open"};
    if (::access(path, W_OK) != 0) return CallFailure(errno, path, "open");
  }
  return {};
}

// --- the pending marker ---------------------------------------------------

namespace {

// The blocks the journal's thread writes.
constexpr size_t OutBlockSize = 64 * 1024;

}  // namespace

PendingWriter::~PendingWriter() { Stop(); }  // worker_ ends its thread

void PendingWriter::Stop() {
  Abandon();
  check_.Stop();
  worker_.Stop();
}

void PendingWriter::Close() {
  // What is not handed on is dropped; what is, waited for.
  Batch().clear();
  (void)worker_.Finish();
  if (markerFd_ >= 0) ::close(markerFd_);
  if (journalFd_ >= 0) ::close(journalFd_);
  markerFd_ = journalFd_ = -1;
  out_.clear();
}

void PendingWriter::Abandon() {
  const bool marker = markerFd_ >= 0;
  Batch().clear();
  (void)worker_.Finish();  // the worker idle, the journal as far as it wrote
  // The marker goes only once the journal is as it was: otherwise it stays
  // for the next recovery, which cuts the journal back by it.
  const bool cut = !wrote_ || (journalFd_ >= 0 && ::ftruncate(journalFd_, written_.journalSize) == 0);
  Close();
  if (marker && cut) (void)::unlink(PendingTempPath);
}

JournalError PendingWriter::Create(std::string_view statementTemp) {
  Abandon();
  worker_.Reset();
  wrote_ = false;
  error_ = 0;
  unstarted_ = 0;
  written_ = PendingMarker{};
  written_.statementTemp = statementTemp;
  written_.inJournal = true;
  if (::unlink(PendingTempPath) != 0 && errno != ENOENT) return CallFailure(errno, PendingTempPath, "unlink");
  bool created = false;
  if (auto e = OpenJournal(journalFd_, created)) return e;
  struct stat st;
  if (::fstat(journalFd_, &st) != 0) return CallFailure(errno, JournalPath, "stat");
  written_.journalSize = st.st_size;
  markerFd_ = Retried([] { return ::open(PendingTempPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
  if (markerFd_ < 0) return CallFailure(errno, PendingTempPath, "create");
  // The size to cut back to is on the disk before the journal grows, and so
  // is the marker's name: a marker lost with the power leaves what follows of
  // the entry in the journal for good.
  const std::string line = "PENDING\t" + std::to_string(written_.journalSize) + "\t" +
                           (statementTemp.empty() ? std::string("-") : EscapeText(statementTemp)) + "\n";
  if (!WriteAll(markerFd_, line)) return CallFailure(errno, PendingTempPath, "write");
  if (Retried([&] { return ::fdatasync(markerFd_); }) != 0) return CallFailure(errno, PendingTempPath, "sync");
  if (auto e = SyncDirectory(JournalDirectory)) return e;
  if (auto e = Lead(journalFd_, out_)) return e;
  leadInOut_ = out_.size();
  // The batches keep one size, whatever the record's: handed on when full.
  Batch().reserve(BatchSize + 64 * 1024);
  check_.Reset();
  written_.entryOffset = written_.journalSize + static_cast<int64_t>(out_.size());
  return {};
}

namespace {

// The records of a batch: 'T', a 4-byte length and the text; 'A', a sale's
// author line: the name (4-byte length) and the 6 bytes each of the share,
// the balance before and the balance after; 'P', a payout's line of an
// author paid: the name, the share, the balance before, paid and postage (4
// bytes each) and the bytes of the fraction forfeited; 'U', a payout's line
// of an author not paid: the name, the share and the balance. Lengths and
// whole numbers low byte first.
void PutLength(std::string& to, size_t n, int bytes) {
  for (int i = 0; i < bytes; ++i) to += static_cast<char>((n >> (8 * i)) & 0xFF);
}

size_t TakeLength(std::string_view& from, int bytes) {
  size_t n = 0;
  for (int i = 0; i < bytes; ++i) n |= size_t{static_cast<unsigned char>(from[static_cast<size_t>(i)])} << (8 * i);
  from.remove_prefix(static_cast<size_t>(bytes));
  return n;
}

std::string_view TakeBytes(std::string_view& from, size_t n) {
  std::string_view taken = from.substr(0, n);
  from.remove_prefix(n);
  return taken;
}

}  // namespace

void PendingWriter::WriteOut() {
  if (out_.empty() || error_ != 0) return;
  if (!WriteAll(journalFd_, out_)) {
    error_ = errno;
    return;
  }
  check_.Add(std::string_view(out_).substr(leadInOut_));
  leadInOut_ = 0;
  NoteWritten(journalFd_, static_cast<int64_t>(out_.size()), unstarted_);
  out_.clear();
}

bool PendingWriter::Make(std::string_view batch) {
  char shareText[FormBufferSize], before[FormBufferSize], afterText[FormBufferSize];
  while (!batch.empty() && error_ == 0) {
    const char kind = batch[0];
    if (batch.size() > 1024) __builtin_prefetch(batch.data() + 1024);
    batch.remove_prefix(1);
    const size_t had = out_.size();
    if (kind == 'T') {
      out_ += TakeBytes(batch, TakeLength(batch, 4));
    } else {
      const std::string_view name = TakeBytes(batch, TakeLength(batch, 4));
      Real6 share, balance;
      for (Real6* value : {&share, &balance}) std::memcpy(value->bytes.data(), TakeBytes(batch, 6).data(), 6);
      const std::string_view shareForm(shareText, shareForms_.ExponentChars(share, shareText));
      const std::string_view beforeForm(before, ExponentChars(balance, before));
      if (kind == 'A') {
        Real6 after;
        std::memcpy(after.bytes.data(), TakeBytes(batch, 6).data(), 6);
        AppendAuthorLine(out_, name, shareForm, beforeForm, std::string_view(afterText, ExponentChars(after, afterText)),
                         {}, {}, {});
      } else if (kind == 'U') {
        AppendAuthorLine(out_, name, shareForm, beforeForm, beforeForm, "0", "0", "0");
      } else {  // 'P'
        const auto paid = static_cast<int32_t>(static_cast<uint32_t>(TakeLength(batch, 4)));
        const auto postage = static_cast<int32_t>(static_cast<uint32_t>(TakeLength(batch, 4)));
        long double forfeited = 0;
        std::memcpy(&forfeited, batch.data(), sizeof forfeited);
        batch.remove_prefix(sizeof forfeited);
        char paidText[FormBufferSize], postageText[FormBufferSize];
        AppendAuthorLine(out_, name, shareForm, beforeForm, "0", std::string_view(paidText, IntegerChars(paid, paidText)),
                         std::string_view(postageText, IntegerChars(postage, postageText)),
                         ExactDecimalForm(forfeited));
      }
    }
    written_.entryLength += static_cast<int64_t>(out_.size() - had);
    if (out_.size() >= OutBlockSize) WriteOut();
  }
  return error_ == 0;
}

JournalError PendingWriter::WriteFailure() const { return CallFailure(error_, JournalPath, "write"); }

JournalError PendingWriter::HandOn() {
  if (Batch().empty()) return {};
  wrote_ = true;
  if (!worker_.HandOn()) return WriteFailure();  // the worker is idle: error_ is its last word
  return {};
}

JournalError PendingWriter::Write(std::string_view bytes) {
  if (markerFd_ < 0) return {103, PendingTempPath, "write"};
  std::string& batch = Batch();
  batch += 'T';
  PutLength(batch, bytes.size(), 4);
  batch += bytes;
  if (batch.size() >= BatchSize) return HandOn();
  return {};
}

namespace {

// An author's record in a batch, up to its figures: its kind, the name's
// length and the name, the share and the balance.
void PutAuthor(std::string& batch, char kind, std::string_view name, const Real6& share, const Real6& balance) {
  char head[5];
  head[0] = kind;
  for (int i = 0; i < 4; ++i) head[1 + i] = static_cast<char>((name.size() >> (8 * i)) & 0xFF);
  char values[12];
  std::memcpy(values, share.bytes.data(), 6);
  std::memcpy(values + 6, balance.bytes.data(), 6);
  batch.append(head, 5).append(name).append(values, 12);
}

}  // namespace

JournalError PendingWriter::SaleAuthor(std::string_view name, const Real6& share, const Real6& before,
                                       const Real6& after) {
  if (markerFd_ < 0) return {103, PendingTempPath, "write"};
  PutAuthor(Batch(), 'A', name, share, before);
  Batch().append(reinterpret_cast<const char*>(after.bytes.data()), 6);
  if (Batch().size() >= BatchSize) return HandOn();
  return {};
}

JournalError PendingWriter::PaidAuthor(std::string_view name, const Real6& share, const Real6& before,
                                       int32_t paid, int32_t postage, long double forfeited) {
  if (markerFd_ < 0) return {103, PendingTempPath, "write"};
  PutAuthor(Batch(), 'P', name, share, before);
  char tail[8 + sizeof forfeited];
  size_t at = 0;
  for (uint32_t n : {static_cast<uint32_t>(paid), static_cast<uint32_t>(postage)})
    for (int i = 0; i < 4; ++i) tail[at++] = static_cast<char>((n >> (8 * i)) & 0xFF);
  std::memcpy(tail + at, &forfeited, sizeof forfeited);
  at += sizeof forfeited;
  Batch().append(tail, at);
  if (Batch().size() >= BatchSize) return HandOn();
  return {};
}

JournalError PendingWriter::UnpaidAuthor(std::string_view name, const Real6& share, const Real6& balance) {
  if (markerFd_ < 0) return {103, PendingTempPath, "write"};
  PutAuthor(Batch(), 'U', name, share, balance);
  if (Batch().size() >= BatchSize) return HandOn();
  return {};
}

JournalError PendingWriter::Drain() {
  if (markerFd_ < 0) return {103, PendingTempPath, "write"};
  if (!Batch().empty()) wrote_ = true;
  if (!worker_.Finish()) return WriteFailure();
  WriteOut();  // the worker is idle: its last block, written here
  if (error_ != 0) return WriteFailure();
  return {};
}

JournalError PendingWriter::EntryCheck(uint64_t& check) {
  if (auto e = Drain()) return e;
  check = check_.Value();
  return {};
}

JournalError PendingWriter::Commit(std::string_view endLine) {
  if (auto e = Drain()) return e;
  if (Retried([&] { return ::fsync(journalFd_); }) != 0) return CallFailure(errno, JournalPath, "sync");
  // "END\t<lines>\t<check>\n": the marker keeps its two figures.
  std::string_view figures = endLine.substr(std::min<size_t>(4, endLine.size()));
  if (!figures.empty() && figures.back() == '\n') figures.remove_suffix(1);
  written_.endLine = endLine;
  const std::string line = "JOURNAL\t" + std::to_string(written_.entryOffset) + "\t" +
                           std::to_string(written_.entryLength) + "\t" + std::string(figures) + "\n";
  if (!WriteAll(markerFd_, line)) return CallFailure(errno, PendingTempPath, "write");
  if (Retried([&] { return ::fsync(markerFd_); }) != 0) return CallFailure(errno, PendingTempPath, "sync");
  if (Retried([] { return ::rename(PendingTempPath, PendingPath); }) != 0)
    return CallFailure(errno, PendingPath, "rename");  // Abandon cuts the journal back
  // In place: from here the marker and its entry are recovery's, whatever fails.
  Close();
  return SyncDirectory(JournalDirectory);
}

bool PendingExists() {
  struct stat st;
  return ::lstat(PendingPath, &st) == 0;
}

namespace {

// The marker's first line: "PENDING <journal size> <statement or ->".
bool ParsePendingLine(std::string_view line, PendingMarker& marker) {
  auto parts = SplitTabs(line);
  if (parts.size() != 3 || parts[0] != "PENDING" || !ParseCount(parts[1], marker.journalSize)) return false;
  return parts[2] == "-" || UnescapeText(parts[2], marker.statementTemp);
}

// The second line of a marker whose entry is in the journal:
// "JOURNAL <entry offset> <entry length> <lines> <check>".
bool ParseJournalLine(std::string_view line, PendingMarker& marker) {
  auto parts = SplitTabs(line);
  int64_t lines = 0;
  if (parts.size() != 5 || parts[0] != "JOURNAL" || !ParseCount(parts[1], marker.entryOffset) ||
      !ParseCount(parts[2], marker.entryLength) || !ParseCount(parts[3], lines) || parts[4].size() != 16)
    return false;
  marker.inJournal = true;
  marker.endLine = "END\t" + std::string(parts[3]) + "\t" + std::string(parts[4]) + "\n";
  return true;
}

// The first bytes of a marker file (its lines, or the start of an earlier
// version's entry).
JournalError ReadMarkerHead(const char* path, std::string& head) {
  int fd = Retried([&] { return ::open(path, O_RDONLY | O_CLOEXEC); });
  if (fd < 0) return CallFailure(errno, path, "open");
  head.assign(4096, '\0');
  ssize_t n;
  do n = ::pread(fd, head.data(), head.size(), 0);
  while (n < 0 && errno == EINTR);
  int err = errno;
  ::close(fd);
  if (n < 0) return {err == EIO ? 30 : ErrorNumberFor(err), path, "read"};
  head.resize(static_cast<size_t>(n));
  return {};
}

}  // namespace

JournalError ReadPending(PendingMarker& marker, bool& whole) {
  marker = PendingMarker{};
  whole = false;
  std::string head;
  if (auto e = ReadMarkerHead(PendingPath, head)) return e;
  const size_t lf = head.find('\n');
  if (lf == std::string::npos || !ParsePendingLine(std::string_view(head).substr(0, lf), marker)) return {};
  const size_t second = head.find('\n', lf + 1);
  JournalReader reader;
  if (head.compare(lf + 1, 8, "JOURNAL\t") == 0) {
    if (second == std::string::npos ||
        !ParseJournalLine(std::string_view(head).substr(lf + 1, second - lf - 1), marker))
      return {};
    // The entry in the journal, read with the END line it still lacks.
    if (auto e = reader.Open(JournalPath, marker.entryOffset)) return e;
    reader.EndAt(marker.entryOffset + marker.entryLength, marker.endLine);
  } else {
    marker.entryOffset = static_cast<int64_t>(lf) + 1;
    if (auto e = reader.Open(PendingPath, marker.entryOffset)) return e;
  }
  ReadStatus status = reader.Next(marker.entry, [](const JournalAuthor&) {});
  if (status == ReadStatus::Failed) return reader.Error();
  if (status != ReadStatus::Entry) return {};
  JournalEntry after;
  whole = reader.Next(after) == ReadStatus::End;
  if (reader.Error()) return reader.Error();
  return {};
}

namespace {

// Cuts the journal back to where the marker's operation found it, appends
// the marker's entry (when withEntry) and extra, syncs, and removes the marker.
JournalError CloseMarker(const PendingMarker& marker, bool withEntry, std::string_view extra) {
  int fd = -1;
  bool created = false;
  if (auto e = OpenJournal(fd, created)) return e;
  auto fail = [&](int err, const char* path, const char* item) {
    ::close(fd);
    return CallFailure(err, path, item);
  };
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(errno, JournalPath, "stat");
  // What an earlier, interrupted settling appended goes again: the entry is
  // journalled once. An entry already in the journal stays, up to its END.
  const bool entryInPlace = withEntry && marker.inJournal;
  const int64_t keep = entryInPlace ? marker.entryOffset + marker.entryLength : marker.journalSize;
  if (entryInPlace && st.st_size < keep) return fail(EIO, JournalPath, "entry");  // read whole just before
  if (st.st_size > keep && ::ftruncate(fd, keep) != 0) return fail(errno, JournalPath, "truncate");
  if (entryInPlace) {
    if (!WriteAll(fd, marker.endLine)) return fail(errno, JournalPath, "write");
  } else {
    std::string lead;
    if (auto e = Lead(fd, lead)) {
      ::close(fd);
      return e;
    }
    if (!WriteAll(fd, lead)) return fail(errno, JournalPath, "write");
  }

  // An earlier version's marker holds the entry itself: copied in.
  const bool copy = withEntry && !marker.inJournal;
  int in = copy ? Retried([] { return ::open(PendingPath, O_RDONLY | O_CLOEXEC); }) : -1;
  if (copy && in < 0) return fail(errno, PendingPath, "open");
  std::string block(copy ? 64 * 1024 : 0, '\0');
  int64_t at = marker.entryOffset;
  while (copy) {
    ssize_t n;
    do n = ::pread(in, block.data(), block.size(), at);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      int err = errno;
      ::close(in);
      ::close(fd);
      return {err == EIO ? 30 : ErrorNumberFor(err), PendingPath, "read"};
    }
    if (n == 0) break;
    at += n;
    if (!WriteAll(fd, std::string_view(block.data(), static_cast<size_t>(n)))) {
      int err = errno;
      ::close(in);
      return fail(err, JournalPath, "write");
    }
  }
  if (in >= 0) ::close(in);
  if (!WriteAll(fd, extra)) return fail(errno, JournalPath, "write");
  if (auto e = SyncAndClose(fd, JournalPath)) return e;
  if (created)
    if (auto e = SyncDirectory(JournalDirectory)) return e;
  if (::unlink(PendingPath) != 0 && errno != ENOENT) return CallFailure(errno, PendingPath, "unlink");
  return SyncDirectory(JournalDirectory);
}

}  // namespace

JournalError SettlePending(const PendingMarker& marker, std::string_view extra) {
  return CloseMarker(marker, true, extra);
}

JournalError DropPending(const PendingMarker& marker, std::string_view note) {
  return CloseMarker(marker, false, note);
}

JournalError CutBackUnfinishedEntry() {
  std::string head;
  if (auto e = ReadMarkerHead(PendingTempPath, head)) return e;
  PendingMarker marker;
  const size_t lf = head.find('\n');
  // A first line not whole was never synced: no byte of the entry followed it.
  if (lf == std::string::npos || !ParsePendingLine(std::string_view(head).substr(0, lf), marker)) return {};
  int fd = Retried([] { return ::open(JournalPath, O_WRONLY | O_CLOEXEC); });
  if (fd < 0) return errno == ENOENT ? JournalError{} : CallFailure(errno, JournalPath, "open");
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return CallFailure(err, JournalPath, "stat");
  }
  if (st.st_size <= marker.journalSize) {
    ::close(fd);
    return {};
  }
  if (::ftruncate(fd, marker.journalSize) != 0) {
    int err = errno;
    ::close(fd);
    return CallFailure(err, JournalPath, "truncate");
  }
  return SyncAndClose(fd, JournalPath);
}


