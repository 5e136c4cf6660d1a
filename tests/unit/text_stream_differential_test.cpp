// The text operations as they were before they scanned whole buffers (one
// byte at a time through PeekByte and TakeByte), run side by side with
// today's over seeded files of several buffers: every operation must give the
// same text, number and error, and leave the stream at the same byte.
#include "records/text_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/pending_error.h"
#include "numbers/number_forms.h"
#include "support/files.h"

// --- the reference: the earlier code, a byte at a time -------------------------------

namespace reference {

constexpr int EndOfText = 26;

std::string ReadText(TextStream& s, size_t max) {
  std::string text;
  if (ErrorPending()) return text;
  while (text.size() < max) {
    int c = s.PeekByte();
    if (c < 0 || c == EndOfText) break;
    s.MeetLineEnd(c);
    if (c == '\r' || (c == '\n' && s.Ends() == TextStream::LineEnds::LfAlone)) break;
    text.push_back(static_cast<char>(c));
    s.TakeByte();
  }
  return text;
}

void SkipLine(TextStream& s) {
  if (ErrorPending()) return;
  for (;;) {
    int c = s.PeekByte();
    if (c < 0 || c == EndOfText) return;
    s.MeetLineEnd(c);
    s.TakeByte();
    if (c == '\r') break;
    if (c == '\n' && s.Ends() == TextStream::LineEnds::LfAlone) {
      s.CountLine();
      return;
    }
  }
  s.CountLine();
  if (s.PeekByte() == '\n') s.TakeByte();
}

bool ReadWord(TextStream& s, size_t limit, std::string& word) {
  if (ErrorPending()) return false;
  bool afterCr = false;
  for (;;) {
    int c = s.PeekByte();
    if (c < 0 || c == EndOfText) return false;
    if (c > 32) break;
    if (c == '\r' || (c == '\n' && !afterCr)) s.CountLine();
    afterCr = c == '\r';
    s.TakeByte();
  }
  while (word.size() < limit) {
    int c = s.PeekByte();
    if (c <= 32) break;
    word.push_back(static_cast<char>(c));
    s.TakeByte();
  }
  return !ErrorPending();
}

int32_t ReadWhole(TextStream& s) {
  std::string word;
  if (!ReadWord(s, 32, word)) return 0;
  std::optional<int32_t> n = ParseWholeWord(word);
  if (!n) {
    SetPendingError(106);
    return 0;
  }
  return *n;
}

long double ReadReal(TextStream& s) {
  std::string word;
  if (!ReadWord(s, 64, word)) return 0;
  std::optional<long double> x = ParseRealWord(word);
  if (!x) {
    SetPendingError(106);
    return 0;
  }
  return *x;
}

bool AtEnd(TextStream& s) {
  if (ErrorPending()) return true;
  int c = s.PeekByte();
  return c < 0 || c == EndOfText;
}

// A whole record line: the value, then the rest of the line skipped.
std::string ReadTextLine(TextStream& s, size_t max) {
  std::string text = reference::ReadText(s, max);
  reference::SkipLine(s);
  return text;
}

// A real read into a Real6: 0 and false when beyond a Real6.
bool ReadReal6Line(TextStream& s, Real6& into) {
  const long double x = reference::ReadReal(s);
  const std::optional<Real6> stored = TryToReal6(x);
  into = stored.value_or(Real6{});
  reference::SkipLine(s);
  return stored.has_value();
}

}  // namespace reference

namespace {

// Seeded file contents: record-like lines, number words (some longer than the
// word limits), runs of blanks and line ends, CR without LF, byte 26, bytes
// above 127; together several 64 KiB buffers, so that every kind of item
// meets a buffer's end somewhere.
std::string SeededFile(std::mt19937_64& random, size_t size) {
  static const char* const pieces[] = {"\r\n", "\r", "\n", " ", "\t", "  \r\n\r\n ", "\x1A", "\xC9\xCD\x80", "\0"};
  std::string text;
  while (text.size() < size) {
    switch (random() % 8) {
      case 0:
      case 1: {  // a number word, from one character to beyond 64
        const size_t length = random() % 6 == 0 ? 30 + random() % 50 : 1 + random() % 24;
        const std::string_view alphabet = "0123456789012345678901234.E+-e$aF";
        for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        break;
      }
      case 2:  // a third of them met again and again, as a record's shares are
        text += ExponentForm(random() % 3 == 0 ? static_cast<long double>(random() % 4) / 3.0L
                                               : static_cast<long double>(static_cast<int64_t>(random() % 2000000) - 1000000) / 7.0L);
        if (random() % 2) text += "\r\n";  // a record's line
        break;
      case 3: {  // a name, sometimes longer than 255
        const size_t length = random() % 10 == 0 ? 200 + random() % 200 : random() % 30;
        for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + random() % 26);
        break;
      }
      default: {
        const char* piece = pieces[random() % std::size(pieces)];
        text.append(piece, *piece == '\0' ? 1 : std::char_traits<char>::length(piece));
      }
    }
  }
  return text;
}

// One operation and what it gave, with the error it left (taken at once, so
// that the next operation runs as if a caller had checked).
struct Step {
  int operation = 0;
  std::string text;
  int64_t whole = 0;
  long double real = 0;
  bool end = false;
  int error = 0;
  int line = 0;  // the stream's line after the operation
  bool operator==(const Step& o) const {
    return operation == o.operation && text == o.text && whole == o.whole && end == o.end && error == o.error &&
           line == o.line &&
           std::memcmp(&real, &o.real, 10) == 0;
  }
};

template <bool Today>
std::vector<Step> Walk(const char* path, uint64_t seed) {
  TextStream s;
  s.Bind(path);
  s.OpenRead();
  EXPECT_EQ(TakeError(), 0);
  std::mt19937_64 random(seed);
  std::vector<Step> steps;
  ShareMemo memo;
  for (int guard = 0; guard < 400000; ++guard) {
    Step step;
    step.operation = static_cast<int>(random() % 8);
    switch (step.operation) {
      case 0: {
        const size_t max = random() % 4 == 0 ? random() % 300 : 255;
        step.text = Today ? ReadText(s, max) : reference::ReadText(s, max);
        break;
      }
      case 1:
        Today ? SkipLine(s) : reference::SkipLine(s);
        break;
      case 2:
        step.whole = Today ? ReadWhole(s) : reference::ReadWhole(s);
        break;
      case 3:
      case 4: {
        const long double x = Today ? ReadReal(s) : reference::ReadReal(s);
        step.real = x;
        break;
      }
      case 5:
        step.end = Today ? AtEnd(s) : reference::AtEnd(s);
        break;
      case 6: {
        const size_t max = random() % 4 == 0 ? random() % 300 : 255;
        if (Today)
          ReadTextLine(s, step.text, max);
        else
          step.text = reference::ReadTextLine(s, max);
        break;
      }
      case 7: {
        Real6 r;
        r.bytes[0] = 1;  // made 0 by the read when nothing fits
        // Today's every other time through the memo of the words met before.
        ShareMemo* const through = random() % 2 ? &memo : nullptr;
        step.end = Today ? ReadReal6Line(s, r, through) : reference::ReadReal6Line(s, r);
        step.real = r.Value();
        break;
      }
    }
    step.error = TakeError();
    step.line = s.Line();
    // The byte the stream stands at, through the byte level both share.
    step.whole += 1000000 * s.PeekByte();
    (void)TakeError();
    steps.push_back(step);
    if (s.PeekByte() < 0) break;
    if (s.PeekByte() == 26) s.TakeByte();  // on past a byte 26, so that the walk sees the whole file
  }
  return steps;
}

TEST(TextStreamAgainstTheEarlierCode, SeededFilesAndOperations) {
  TakeError();
  TemporaryWorkingDirectory work(false);
  std::mt19937_64 random(65536);
  for (int file = 0; file < 8; ++file) {
    // Half the files decide for CR LF at their first line, as records do.
    WriteFileBytes("in.txt", (file % 2 ? "Atlas\r\n" : "") + SeededFile(random, 150000 + random() % 100000));
    const uint64_t seed = random();
    const std::vector<Step> today = Walk<true>("in.txt", seed), before = Walk<false>("in.txt", seed);
    ASSERT_EQ(today.size(), before.size()) << "file " << file;
    for (size_t i = 0; i < today.size(); ++i)
      ASSERT_TRUE(today[i] == before[i]) << "file " << file << ", step " << i << " (operation " << today[i].operation
                                         << "): \"" << today[i].text << "\" / \"" << before[i].text << "\", "
                                         << today[i].whole << " / " << before[i].whole << ", error " << today[i].error
                                         << " / " << before[i].error;
  }
}

}  // namespace

namespace {

// Writing: pieces of every size from none to beyond the buffer, put as text,
// as lines and as line ends, leave the file holding exactly their bytes.
TEST(TextStreamWriting, PiecesOfEverySizeComeOutAsPut) {
  TakeError();
  TemporaryWorkingDirectory work(false);
  std::mt19937_64 random(2024);
  std::string expected;
  TextStream s;
  s.Bind("out.txt");
  s.Create();
  for (int i = 0; i < 4000; ++i) {
    const size_t size = i % 500 == 499 ? 70000 + random() % 70000 : i % 300;
    std::string piece(size, ' ');
    for (char& c : piece) c = static_cast<char>('A' + random() % 26);
    switch (random() % 3) {
      case 0:
        WriteText(s, piece);
        expected += piece;
        break;
      case 1:
        WriteLine(s, piece);
        expected += piece + "\r\n";
        break;
      default:
        EndLine(s);
        expected += "\r\n";
    }
  }
  s.Close();
  ASSERT_EQ(TakeError(), 0);
  EXPECT_TRUE(ReadFileBytes("out.txt") == expected);
}

}  // namespace
