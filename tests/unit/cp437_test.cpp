#include "base/cp437.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Decodes one UTF-8 character at the start of text.
char32_t FirstCodePoint(const std::string& text) {
  if (text.empty()) return 0xFFFFFFFF;
  auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  if (b(0) < 0x80) return b(0);
  if ((b(0) & 0xE0) == 0xC0 && text.size() >= 2) return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
  if ((b(0) & 0xF0) == 0xE0 && text.size() >= 3)
    return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
  return 0xFFFFFFFF;
}

// iconv's reading of the bytes lo..hi of code page 437, one line each.
std::string IconvLines(int lo, int hi, bool& ok) {
  std::string input;
  for (int b = lo; b <= hi; ++b) {
    input.push_back(static_cast<char>(b));
    input.push_back('\n');
  }
  char path[] = "/tmp/tvk-cp437-XXXXXX";
  int fd = mkstemp(path);
  ok = fd >= 0;
  if (!ok) return {};
  std::FILE* f = fdopen(fd, "wb");
  std::fwrite(input.data(), 1, input.size(), f);
  std::fclose(f);
  std::string command = std::string("iconv -f CP437 -t UTF-8 ") + path;
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  size_t n;
  while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  ok = pipe != nullptr && pclose(pipe) == 0;
  std::remove(path);
  return output;
}

// For the printable ranges the table must agree with iconv, an independent
// reading of the code page.
TEST(Cp437, PrintableRangesAgreeWithIconv) {
  for (auto [lo, hi] : {std::pair{0x20, 0x7E}, std::pair{0x80, 0xFF}}) {
    bool ok = false;
    std::string lines = IconvLines(lo, hi, ok);
    ASSERT_TRUE(ok) << "iconv -f CP437 did not run";
    size_t start = 0;
    for (int b = lo; b <= hi; ++b) {
      size_t end = lines.find('\n', start);
      ASSERT_NE(end, std::string::npos) << "iconv output ends early at " << b;
      char32_t expected = FirstCodePoint(lines.substr(start, end - start));
      EXPECT_EQ(static_cast<uint32_t>(Cp437Glyph(static_cast<uint8_t>(b))), static_cast<uint32_t>(expected))
          << "byte " << std::hex << b;
      start = end + 1;
    }
  }
}

// Where the screen differs from a character set conversion: the control
// codes show glyphs, 00h a blank.
TEST(Cp437, ControlCodesShowTheirScreenGlyphs) {
  const char32_t expected[32] = {U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙',
                                 U'♂', U'♀', U'♪', U'♫', U'☼', U'►', U'◄', U'↕', U'‼', U'¶', U'§',
                                 U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼'};
  for (int b = 0; b < 32; ++b)
    EXPECT_EQ(static_cast<uint32_t>(Cp437Glyph(static_cast<uint8_t>(b))), static_cast<uint32_t>(expected[b]))
        << "byte " << b;
  EXPECT_EQ(Cp437Glyph(0x7F), U'⌂');
}

TEST(Cp437, TheProgramsOwnGlyphs) {
  struct Case {
    uint8_t byte;
    char32_t glyph;
  } cases[] = {{0xB1, U'▒'}, {0xC9, U'╔'}, {0xCD, U'═'}, {0xBA, U'║'}, {0xBB, U'╗'},
               {0xBC, U'╝'}, {0xC8, U'╚'}, {0xCC, U'╠'}, {0xB9, U'╣'}, {0xFF, U'\u00A0'}};
  for (const Case& c : cases) EXPECT_EQ(Cp437Glyph(c.byte), c.glyph) << std::hex << int{c.byte};
}

// Typed characters come back as their byte; what the code page lacks, and the
// glyphs of the control codes, give -1.
TEST(Cp437, ReverseLookupOfTypedCharacters) {
  for (int b = 0x20; b <= 0xFF; ++b)
    EXPECT_EQ(Cp437FromUnicode(Cp437Glyph(static_cast<uint8_t>(b))), b) << "byte " << std::hex << b;
  struct Case {
    char32_t typed;
    int byte;
  } cases[] = {{U'é', 0x82}, {U'Ç', 0x80}, {U'ß', 0xE1}, {U'€', -1}, {U'č', -1},
               {U'☺', -1},   {U'\n', -1},  {U'\0', -1}, {0x1F600, -1}};
  for (const Case& c : cases) EXPECT_EQ(Cp437FromUnicode(c.typed), c.byte) << static_cast<uint32_t>(c.typed);
}

}  // namespace
