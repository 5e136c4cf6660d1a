#include "records/record_reader.h"

#include <algorithm>
#include <utility>

#include "base/pending_error.h"
#include "numbers/number_forms.h"
#include "records/text_rules.h"

namespace {

constexpr size_t NameLimit = 255;
// How much of the rest of a number's line is looked at.
constexpr size_t RestLimit = 4096;

// A text of the code page for a message, cut when long.
std::string Quoted(std::string_view text) {
  constexpr size_t Longest = 40;
  if (text.size() <= Longest) return std::string(1, '"').append(text).append(1, '"');
  return "\"" + std::string(text.substr(0, Longest)) + "...\"";
}

// Whether the text holds a byte a person sees (not a blank or a control code).
bool HasVisibleByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) > 32; });
}

// The length of the well-formed UTF-8 sequence of a letter or sign beyond
// ASCII (U+00A0 on) at the front of the bytes, or 0.
size_t Utf8LetterAt(std::string_view b) {
  auto at = [&](size_t i) -> uint8_t { return i < b.size() ? static_cast<uint8_t>(b[i]) : uint8_t{0}; };
  auto tail = [&](size_t i, uint8_t low = 0x80, uint8_t high = 0xBF) { return at(i) >= low && at(i) <= high; };
  const uint8_t c = at(0);
  if (c == 0xC2) return at(1) >= 0xA0 && tail(1) ? 2 : 0;
  if (c >= 0xC3 && c <= 0xDF) return tail(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    const bool second = c == 0xE0 ? tail(1, 0xA0) : c == 0xED ? tail(1, 0x80, 0x9F) : tail(1);
    return second && tail(2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const bool second = c == 0xF0 ? tail(1, 0x90) : c == 0xF4 ? tail(1, 0x80, 0x8F) : tail(1);
    return second && tail(2) && tail(3) ? 4 : 0;
  }
  return 0;
}

bool HasUtf8Letters(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (static_cast<uint8_t>(text[i]) >= 0xC2 && Utf8LetterAt(text.substr(i)) > 0) return true;
  return false;
}

}  // namespace

RecordReader::RecordReader(std::string path) {
  error_.path = path;
  stream_.Bind(std::move(path));
}

RecordReader::RecordReader(TextStream::ByteSource source, std::string path) : RecordReader(std::move(path)) {
  stream_.OpenSource(std::move(source));
  fromFile_ = false;
}

RecordReader::~RecordReader() { stream_.TallyLines(nullptr); }

void RecordReader::FoundError(int line, std::string message) {
  findings_.push_back({RecordFinding::Kind::Error, line, std::move(message)});
  readable_ = false;
}

void RecordReader::FoundWarning(int line, std::string message) {
  findings_.push_back({RecordFinding::Kind::Warning, line, std::move(message)});
}

void RecordReader::CheckLetters(int line, std::string_view text) {
  if (HasUtf8Letters(text))
    FoundWarning(line, "the bytes of UTF-8 letters here are shown as code page 437 graphics: " + Quoted(text));
}

bool RecordReader::Failed(const char* item) {
  if (!ErrorPending()) return false;
  error_.code = TakeError();
  error_.line = opened_ ? tally_.line : 0;
  error_.item = item;
  done_ = true;
  stream_.Reset();
  return true;
}

void RecordReader::Stop(int code, int line, const char* item) {
  error_ = Failure{code, error_.path, line, item};
  Finish();
}

// The number reader of the screens: bytes 0 to 32 but 26 skipped across
// lines, then the word of at most 64 bytes; the rest of the line skipped.
void RecordReader::ReadNumber(Number& n) {
  n.found = false;
  n.word.clear();
  n.rest.clear();
  n.line = 0;
  const int startLine = tally_.line;
  n.found = ReadRealWord(stream_, n.word);
  n.line = tally_.line;
  if (!n.found) return;  // the end: 0, and no error
  ReadText(stream_, n.rest, RestLimit);
  SkipRestOfLine(stream_);
  if (n.line != startLine)
    FoundWarning(startLine, "no number on this line: the program reads the number on line " + std::to_string(n.line) +
                                " instead, and the lines after it one step later");
}

// A real number as the screens store it; nothing where they stop.
std::optional<Real6> RecordReader::ShareValue(const Number& n) {
  if (n.found && !lastShareWord_.empty() && n.word == lastShareWord_ && !HasVisibleByte(n.rest)) return lastShare_;
  std::optional<Real6> share = Value(n, "share", "share");
  if (share && n.found) {
    lastShareWord_ = n.word;
    lastShare_ = *share;
  }
  return share;
}

std::optional<Real6> RecordReader::Value(const Number& n, std::string_view what, const char* item) {
  if (!n.found) return Real6{};
  Real6 stored;
  const Real6Reading reading = ParseRealWordToReal6(n.word, stored);
  if (reading == Real6Reading::Refused) {
    FoundError(n.line, "the " + std::string(what) + " " + Quoted(n.word) + " is not a number");
    Stop(106, n.line, item);
    return std::nullopt;
  }
  if (reading == Real6Reading::TooLarge) {
    FoundError(n.line, "the " + std::string(what) + " " + Quoted(n.word) + " is too large to be kept");
    Stop(205, n.line, item);
    return std::nullopt;
  }
  if (HasVisibleByte(n.rest))
    FoundWarning(n.line, "only " + Quoted(n.word) + " is read; the rest of the line is ignored");
  return stored;
}

std::optional<ProjectHeader> RecordReader::Header() {
  if (done_ || started_ || Failed("open")) return std::nullopt;
  started_ = true;
  if (fromFile_) stream_.OpenRead();
  if (Failed("open")) return std::nullopt;
  stream_.TallyLines(&tally_);
  opened_ = true;
  if (AtEnd(stream_)) {
    if (Failed("project name")) return std::nullopt;
    endedShort_ = true;
    FoundError(1, "the record is empty");
    Finish();
    return std::nullopt;
  }
  ProjectHeader h;
  h.line = tally_.line;
  h.name = ReadText(stream_, NameLimit);
  h.nameLength = h.name.size() + SkipRestOfLine(stream_);
  if (Failed("project name")) return std::nullopt;
  CheckLetters(h.line, h.name);
  if (h.nameLength > NameLimit)
    FoundError(h.line, "the product name has " + std::to_string(h.nameLength) +
                           " characters; a change keeps only the first 255");

  Number price;
  ReadNumber(price);
  if (Failed("price")) return std::nullopt;
  h.priceLine = price.line;
  if (!price.found) {
    FoundError(price.line, "the record ends before its price");
    endedShort_ = true;
    Finish();
    return std::nullopt;
  }
  std::optional<Real6> priceValue = Value(price, "price", "price");
  if (!priceValue) return std::nullopt;
  h.priceValue = *priceValue;
  // A sale reads the price as a whole number word, of at most 32 bytes.
  std::optional<int32_t> whole = ParseWholeWord(std::string_view(price.word).substr(0, WholeWordLimit));
  if (!whole) {
    FoundError(price.line, "the price " + Quoted(price.word) + " is not a whole number (a sale would stop there)");
    Stop(106, price.line, "price");
    return std::nullopt;
  }
  h.price = *whole;

  Number sold;
  ReadNumber(sold);
  if (Failed("pieces sold")) return std::nullopt;
  h.soldLine = sold.line;
  if (!sold.found) {
    FoundError(sold.line, "the record ends before its pieces sold");
    endedShort_ = true;
    Finish();
    return std::nullopt;
  }
  std::optional<Real6> soldValue = Value(sold, "number of pieces sold", "pieces sold");
  if (!soldValue) return std::nullopt;
  h.sold = *soldValue;
  return h;
}

std::optional<AuthorBlock> RecordReader::NextAuthor() {
  AuthorBlock a;
  if (!NextAuthor(a)) return std::nullopt;
  return a;
}

bool RecordReader::NextAuthor(AuthorBlock& a) {
  if (done_ || !started_) return false;
  // A block follows the header always, and after a block only when the
  // record does not end there.
  if (!firstBlock_) {
    const bool end = AtEnd(stream_);
    if (Failed("end of record")) return false;
    if (end) {
      Finish();
      return false;
    }
  }
  a.line = tally_.line;
  if (BlockInBuffer(a)) return true;
  std::string& separator = separator_;  // its room kept from block to block
  ReadText(stream_, separator, NameLimit);
  SkipRestOfLine(stream_);
  if (Failed("separator")) return false;
  a.nameLine = tally_.line;
  ReadText(stream_, a.name, NameLimit);
  a.nameLength = a.name.size() + SkipRestOfLine(stream_);
  if (Failed("author name")) return false;
  // The numbers' room kept from block to block.
  Number& share = share_;
  ReadNumber(share);
  if (Failed("share")) return false;
  std::optional<Real6> shareValue = ShareValue(share);
  if (!shareValue) return false;
  Number& balance = balance_;
  if (share.found)
    ReadNumber(balance);
  else
    balance = Number{};
  if (Failed("balance")) return false;
  std::optional<Real6> balanceValue = Value(balance, "balance", "balance");
  if (!balanceValue) return false;

  if (!balance.found) {
    endedShort_ = true;
    const bool nothing = a.name.empty() && !share.found && separator.find_first_not_of(" \t") == std::string::npos;
    if (firstBlock_ && nothing)
      FoundError(a.line, "the record ends before its first author");
    else if (nothing)
      FoundError(a.line, "the lines from here on would be read as one more author, with no name");
    else
      FoundError(a.nameLine, std::string(firstBlock_ ? "the first" : "the last") + " author " + Quoted(a.name) +
                                 " is cut short: no " + (share.found ? "balance" : "share and no balance"));
    Finish();
    return false;
  }
  if (!separator.empty())
    FoundWarning(a.line, "the line before an author is never read but holds " + Quoted(separator));
  CheckLetters(a.nameLine, a.name);
  if (a.nameLength > NameLimit)
    FoundError(a.nameLine, "the author's name has " + std::to_string(a.nameLength) +
                               " characters; a change keeps only the first 255");
  a.share = *shareValue;
  a.balance = *balanceValue;
  a.shareLine = share.line;
  a.balanceLine = balance.line;
  firstBlock_ = false;
  return true;
}

// Most blocks lie whole in the stream's buffer in the record's own form: an
// empty line, the name, and each number after blanks alone, every line
// ending in CR LF, nothing for a person to hear about. Such a block is read
// by one scan of the buffer, to the same figures and lines as the line by
// line reading below, which reads every other block (and this one, when it
// is not such a block: nothing is taken then).
bool RecordReader::BlockInBuffer(AuthorBlock& a) {
  if (stream_.Ends() != TextStream::LineEnds::CrLf) return false;
  const std::string_view bytes = stream_.Buffered();
  if (bytes.size() < 2 || bytes[0] != '\r' || bytes[1] != '\n') return false;
  size_t at = 2;
  // The name: no CR, LF or end-of-text mark before its CR LF.
  const size_t nameEnd = bytes.find('\r', at);
  if (nameEnd == std::string_view::npos || nameEnd - at > NameLimit || nameEnd + 1 >= bytes.size() ||
      bytes[nameEnd + 1] != '\n')
    return false;
  const std::string_view name = bytes.substr(at, nameEnd - at);
  for (const char c : name)
    if (c == '\n' || c == EndOfText) return false;
  at = nameEnd + 2;
  // A number: blanks, a word of bytes beyond 32 (at most 64), CR LF.
  auto number = [&](std::string_view& word) {
    while (at < bytes.size() && bytes[at] == ' ') ++at;
    const size_t start = at;
    while (at < bytes.size() && static_cast<uint8_t>(bytes[at]) > 32) ++at;
    if (at == start || at - start > 64 || at + 1 >= bytes.size() || bytes[at] != '\r' || bytes[at + 1] != '\n')
      return false;
    word = bytes.substr(start, at - start);
    at += 2;
    return true;
  };
  std::string_view shareWord, balanceWord;
  if (!number(shareWord) || !number(balanceWord)) return false;
  if (lastShareWord_.empty() || shareWord != lastShareWord_) {
    Real6 share;
    if (ParseRealWordToReal6(shareWord, share) != Real6Reading::Read) return false;
    lastShareWord_.assign(shareWord);
    lastShare_ = share;
  }
  if (ParseRealWordToReal6(balanceWord, a.balance) != Real6Reading::Read) return false;
  a.share = lastShare_;
  a.name.assign(name);
  a.nameLength = name.size();
  a.nameLine = a.line + 1;
  a.shareLine = a.line + 2;
  a.balanceLine = a.line + 3;
  CheckLetters(a.nameLine, a.name);
  NoteNumberWord(stream_, stream_.Line() + 3, balanceWord);
  // Four lines taken, each ending in CR LF: the tally counts them without
  // looking at each byte.
  stream_.TallyLines(nullptr);
  stream_.Take(at);
  stream_.TallyLines(&tally_);
  tally_.line += 4;
  tally_.afterCr = false;
  for (int line = 0; line < 4; ++line) stream_.CountLine();
  firstBlock_ = false;
  return true;
}

// What the line ends and the end of the text say, once the walk has stopped.
void RecordReader::Finish() {
  done_ = true;
  lfLines_ = stream_.Ends() == TextStream::LineEnds::LfAlone;
  if (lfLines_) {
    FoundWarning(1, "the lines end with LF alone; the program reads them, and writes CR LF when it changes the record");
  } else if (tally_.loneLf > 0) {
    FoundError(tally_.firstLoneLfLine,
               "this line ends with LF alone, unlike the first line: the program reads it and the next line as one line" +
                   std::string(tally_.loneLf > 1 ? " (and " + std::to_string(tally_.loneLf - 1) + " more such lines)" : ""));
  }
  if (stream_.PeekByte() == EndOfText) {
    const int line = tally_.line;
    stream_.TakeByte();
    size_t after = 0;
    for (std::string_view rest; !(rest = stream_.Buffered()).empty(); stream_.Take(rest.size())) after += rest.size();
    if (after > 0)
      FoundWarning(line, "the " + std::to_string(after) +
                             " bytes after the end-of-text mark (Ctrl-Z) are never read, and a change drops them");
  }
  std::stable_sort(findings_.begin(), findings_.end(),
                   [](const RecordFinding& a, const RecordFinding& b) { return a.line < b.line; });
  stream_.TallyLines(nullptr);
  if (error_) {
    TakeError();  // a failure while the rest was looked at is not the one that stopped the walk
    stream_.Reset();
    return;
  }
  if (Failed("end of record")) return;
  stream_.Close();
  Failed("close");
}
