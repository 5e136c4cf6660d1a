// The text operations that read: lines, and number words read as the
// program's own number forms (records/text_stream.h).
#include "records/text_stream.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/pending_error.h"
#include "numbers/number_forms.h"
#include "records/text_rules.h"

namespace {

// The last number word, as the words after a failure name it. It belongs to
// a thread, as the pending error does.
thread_local StreamFailure lastNumber;
// The last number word as it is read, put into lastNumber when it is asked
// for: its line, the stream path lastNumber holds (PathVersion) and its bytes
// (a word has at most 64 bytes). Plain values, reached directly, as every
// number read notes them (the words above are reached through a check of
// their first use on the thread).
struct NotedWord {
  int line = 0;
  uint64_t pathVersion = 0;
  size_t size = 0;
  char bytes[64];
};
thread_local NotedWord noted;

const StreamFailure& NotedNumber() {
  lastNumber.code = 0;
  lastNumber.line = noted.line;
  lastNumber.word.assign(noted.bytes, noted.size);
  return lastNumber;
}

// The first CR or byte 26 in the bytes (and LF too when lf is set), or their
// end: eight bytes at a time (a byte equal to one of them makes its high bit
// show in the mask; the lowest such bit is always a true one).
size_t LineEndIn(std::string_view bytes, bool lf) {
  constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  const char* const data = bytes.data();
  // A byte that can never occur stands in for LF when LF does not end lines:
  // CR again.
  const char third = lf ? '\n' : '\r';
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t v;
    std::memcpy(&v, data + i, 8);
    const uint64_t cr = v ^ (ones * '\r'), eot = v ^ (ones * EndOfText), nl = v ^ (ones * static_cast<uint8_t>(third));
    const uint64_t found =
        ((cr - ones) & ~cr & highs) | ((eot - ones) & ~eot & highs) | ((nl - ones) & ~nl & highs);
    if (found != 0) return i + static_cast<size_t>(__builtin_ctzll(found) / 8);
  }
  for (; i < bytes.size(); ++i)
    if (data[i] == '\r' || data[i] == EndOfText || data[i] == third) return i;
  return bytes.size();
}

}  // namespace

const StreamFailure& LastNumberWord() { return NotedNumber(); }

void ReadText(TextStream& s, std::string& into, size_t max) {
  into.clear();
  while (into.size() < max) {
    const std::string_view bytes = s.Buffered();
    if (bytes.empty()) break;
    const size_t end = LineEndIn(bytes, s.Ends() != TextStream::LineEnds::CrLf);
    const size_t take = std::min(end, max - into.size());
    // The line's end decides the file's line ends when it is the first one met.
    if (take == end && into.size() + take < max && end < bytes.size() && bytes[end] != EndOfText)
      s.MeetLineEnd(bytes[end]);
    into.append(bytes.substr(0, take));
    s.Take(take);
    if (take < bytes.size()) break;  // the line's end, or max, within the buffer
  }
}

std::string ReadText(TextStream& s, size_t max) {
  std::string text;
  ReadText(s, text, max);
  return text;
}

size_t SkipRestOfLine(TextStream& s) {
  if (const std::string_view bytes = s.Buffered(); bytes.size() >= 2 && bytes[0] == '\r' && bytes[1] == '\n') {
    // Most often the line has nothing left but its CR LF, whatever the line ends.
    s.MeetLineEnd('\r');
    s.Take(2);
    s.CountLine();
    return 0;
  }
  size_t passed = 0;
  for (;;) {
    const std::string_view bytes = s.Buffered();
    if (bytes.empty()) return passed;
    const size_t end = LineEndIn(bytes, s.Ends() != TextStream::LineEnds::CrLf);
    passed += end;
    if (end == bytes.size()) {
      s.Take(end);
      continue;
    }
    const char c = bytes[end];
    if (c == EndOfText) {
      s.Take(end);
      return passed;
    }
    s.MeetLineEnd(c);
    if (c == '\n') {  // an LF alone ends the line: the first line end said so
      s.Take(end + 1);
      s.CountLine();
      return passed;
    }
    if (end + 1 < bytes.size()) {  // the byte after the CR is in the buffer too
      s.Take(bytes[end + 1] == '\n' ? end + 2 : end + 1);
      s.CountLine();
      return passed;
    }
    s.Take(end + 1);
    break;
  }
  s.CountLine();
  // The console always gives CR and LF together, so this never waits for a
  // new line; a file may need one more read for its LF.
  if (s.PeekByte() == '\n') s.TakeByte();
  return passed;
}

void SkipLine(TextStream& s) { (void)SkipRestOfLine(s); }

namespace {

// The number word about to be parsed, for the words after a refusal: its
// bytes copied into noted, the path only when the stream or its path
// is another than the last time, so that reading numbers allocates nothing
// here and copies little.
void NoteNumber(const TextStream& s, int line, std::string_view word) {
  if (s.PathVersion() != noted.pathVersion) {
    lastNumber.path.assign(s.Path());
    noted.pathVersion = s.PathVersion();
  }
  noted.line = line;
  noted.size = std::min(word.size(), sizeof noted.bytes);
  CopyShort(noted.bytes, word.data(), noted.size);
}

}  // namespace

void NoteNumberWord(const TextStream& s, int line, std::string_view word) { NoteNumber(s, line, word); }

namespace {

// The line ends among blanks skipped before a word (a CR LF is one).
void CountSkippedLines(TextStream& s, std::string_view blanks) {
  bool afterCr = false;
  for (char c : blanks) {
    if (c == '\r' || (c == '\n' && !afterCr)) s.CountLine();
    afterCr = c == '\r';
  }
}

// A word of at most Limit bytes, gathered without a string.
template <size_t Limit>
struct Word {
  char bytes[Limit];
  size_t size = 0;
  std::string_view View() const { return {bytes, size}; }
};

// Skips the bytes 0 to 32 except 26, across line ends, and gathers the word
// that follows, at most its limit; the byte that ends it stays unread.
// False when the end, a byte 26 or an error comes first.
template <size_t Limit>
bool ReadWord(TextStream& s, Word<Limit>& word) {
  bool afterCr = false;
  for (;;) {
    const std::string_view bytes = s.Buffered();
    if (bytes.empty()) return false;
    size_t i = 0;
    for (; i < bytes.size() && static_cast<uint8_t>(bytes[i]) <= 32 && bytes[i] != EndOfText; ++i) {
      const char c = bytes[i];
      if (c == '\r' || (c == '\n' && !afterCr)) s.CountLine();  // the lines passed over, for the failure's line
      afterCr = c == '\r';
    }
    s.Take(i);
    if (i == bytes.size()) continue;
    if (bytes[i] == EndOfText) return false;
    break;
  }
  const int line = s.Line();
  while (word.size < Limit) {
    const std::string_view bytes = s.Buffered();
    if (bytes.empty()) break;
    const size_t room = std::min(bytes.size(), Limit - word.size);
    size_t i = 0;
    while (i < room && static_cast<uint8_t>(bytes[i]) > 32) ++i;
    std::memcpy(word.bytes + word.size, bytes.data(), i);
    word.size += i;
    s.Take(i);
    if (i < bytes.size()) break;  // the word's end, or its limit, within the buffer
  }
  if (ErrorPending()) return false;
  NoteNumber(s, line, word.View());
  return true;
}

// A number word refused: error 106, noted with the word and its line.
void Refused() {
  if (ErrorPending()) return;
  SetPendingError(106);
  StreamFailure failure = NotedNumber();
  failure.code = 106;
  NoteStreamFailure(failure);
}

// The word read straight from the buffer when the blanks before it and the
// word itself lie in it, as they almost always do: the same bytes taken as
// ReadWord takes them. False, with nothing taken, when the buffer ends first.
template <size_t Limit>
bool WordInBuffer(TextStream& s, std::string_view& word, bool& found) {
  const std::string_view bytes = s.Buffered();
  size_t i = 0;
  while (i < bytes.size() && static_cast<uint8_t>(bytes[i]) <= 32 && bytes[i] != EndOfText) ++i;
  if (i == bytes.size()) return false;
  if (bytes[i] == EndOfText) {
    CountSkippedLines(s, bytes.substr(0, i));
    s.Take(i);
    found = false;
    return true;
  }
  const size_t limit = std::min(bytes.size(), i + Limit);
  size_t j = i;
  while (j < limit && static_cast<uint8_t>(bytes[j]) > 32) ++j;
  if (j == bytes.size() && j < i + Limit) return false;  // the word may go on in the next buffer
  word = bytes.substr(i, j - i);
  CountSkippedLines(s, bytes.substr(0, i));
  NoteNumber(s, s.Line(), word);
  s.Take(j);
  found = true;
  return true;
}

// A real word, straight from the buffer where it can (word then holds
// nothing); false at the end, at a byte 26 and on an error.
bool RealWord(TextStream& s, Word<RealWordLimit>& word, std::string_view& text) {
  bool found = false;
  if (WordInBuffer<RealWordLimit>(s, text, found)) return found;
  if (!ReadWord(s, word)) return false;
  text = word.View();
  return true;
}

}  // namespace

int32_t ReadWhole(TextStream& s) {
  Word<WholeWordLimit> word;
  if (!ReadWord(s, word)) return 0;
  std::optional<int32_t> n = ParseWholeWord(word.View());
  if (!n) {
    Refused();
    return 0;
  }
  return *n;
}

bool ReadReal6(TextStream& s, Real6& into) {
  into = Real6{};
  Word<RealWordLimit> word;
  std::string_view text;
  if (!RealWord(s, word, text)) return true;
  switch (ParseRealWordToReal6(text, into)) {
    case Real6Reading::Read:
      return true;
    case Real6Reading::Refused:
      Refused();
      return true;
    case Real6Reading::TooLarge:
      break;
  }
  return false;
}

long double ReadReal(TextStream& s) {
  Word<RealWordLimit> word;
  std::string_view inBuffer;
  if (!RealWord(s, word, inBuffer)) return 0;
  std::optional<long double> x = ParseRealWord(inBuffer);
  if (!x) {
    Refused();
    return 0;
  }
  return *x;
}

bool ReadRealWord(TextStream& s, std::string& word) {
  Word<RealWordLimit> gathered;
  std::string_view text;
  if (!RealWord(s, gathered, text)) {
    word.clear();
    return false;
  }
  word.assign(text);
  return true;
}

namespace {

// The first byte from 0 to 32 in the bytes, or their end: eight bytes at a
// time, as in LineEndIn (a byte above 127 is never one of them).
size_t BlankIn(std::string_view bytes) {
  constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  const char* const data = bytes.data();
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t v;
    std::memcpy(&v, data + i, 8);
    const uint64_t found = (v - ones * 33) & ~v & highs;
    if (found != 0) return i + static_cast<size_t>(__builtin_ctzll(found) / 8);
  }
  for (; i < bytes.size(); ++i)
    if (static_cast<uint8_t>(data[i]) <= 32) return i;
  return bytes.size();
}

// Takes the CR LF at the front of the bytes as SkipLine takes it.
void TakeLineEnd(TextStream& s, size_t at) {
  s.Take(at + 2);
  s.CountLine();
}

}  // namespace

// A line that lies in the buffer before a CR LF, shorter than max: the text
// ReadText gives and the line end SkipLine takes. The line ends of the file
// are decided already (a CR LF file), so that meeting this one decides
// nothing.
void ReadTextLine(TextStream& s, std::string& into, size_t max) {
  const std::string_view bytes = s.Buffered();
  if (s.Ends() == TextStream::LineEnds::CrLf) {
    const size_t end = LineEndIn(bytes, false);
    if (end < max && end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n') {
      into.assign(bytes.substr(0, end));
      TakeLineEnd(s, end);
      return;
    }
  }
  ReadText(s, into, max);
  SkipLine(s);
}

// A word after spaces alone (no line passed over), within the word limit and
// directly before a CR LF in the buffer: the word WordInBuffer gives, noted at
// the same line; a refused word leaves the stream after the word, as
// ReadReal6 does, and SkipLine then does nothing.
bool ReadReal6Line(TextStream& s, Real6& into, ShareMemo* memo) {
  const std::string_view bytes = s.Buffered();
  if (s.Ends() == TextStream::LineEnds::CrLf) {
    size_t start = 0;
    while (start < bytes.size() && bytes[start] == ' ') ++start;
    const size_t end = start + BlankIn(bytes.substr(start));
    if (end > start && end - start <= RealWordLimit && end + 1 < bytes.size() && bytes[end] == '\r' &&
        bytes[end + 1] == '\n') {
      const std::string_view word = bytes.substr(start, end - start);
      NoteNumber(s, s.Line(), word);
      switch (memo != nullptr ? memo->ParseRealWordToReal6(word, into) : ParseRealWordToReal6(word, into)) {
        case Real6Reading::Read:
          TakeLineEnd(s, end);
          return true;
        case Real6Reading::Refused:
          s.Take(end);
          Refused();
          return true;
        case Real6Reading::TooLarge:
          break;
      }
      TakeLineEnd(s, end);
      return false;
    }
  }
  const bool fits = ReadReal6(s, into);
  SkipLine(s);
  return fits;
}

bool AtEnd(TextStream& s) {
  if (ErrorPending()) return true;
  int c = s.PeekByte();
  return c < 0 || c == EndOfText;
}
