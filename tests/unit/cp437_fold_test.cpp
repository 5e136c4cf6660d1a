#include "base/cp437_fold.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/cp437.h"

namespace {

// One character in UTF-8.
std::string Utf8(char32_t u) {
  std::string out;
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
  return out;
}

// iconv's ASCII transliteration of each character, one line each: an
// independent reading of what a letter is without its marks.
std::vector<std::string> Transliterated(const std::vector<char32_t>& characters, bool& ok) {
  char path[] = "/tmp/tvk-fold-XXXXXX";
  int fd = mkstemp(path);
  ok = fd >= 0;
  if (!ok) return {};
  std::string input;
  for (char32_t u : characters) input += Utf8(u) + "\n";
  std::FILE* f = fdopen(fd, "wb");
  std::fwrite(input.data(), 1, input.size(), f);
  std::fclose(f);
  std::string command = std::string("LC_ALL=C.UTF-8 iconv -f UTF-8 -t ASCII//TRANSLIT ") + path;
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  size_t n;
  while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  ok = pipe != nullptr && pclose(pipe) == 0;
  std::remove(path);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(output.substr(start, end - start));
  return lines;
}

TEST(Cp437Fold, TypedCharacters) {
  struct Case {
    char32_t typed;
    int byte;
  } cases[] = {
      // Czech and Slovak letters the code page lacks lose their marks.
      {U'Č', 'C'}, {U'č', 'c'}, {U'ř', 'r'}, {U'Ř', 'R'}, {U'ě', 'e'}, {U'ů', 'u'}, {U'ň', 'n'},
      {U'ť', 't'}, {U'ď', 'd'}, {U'š', 's'}, {U'Ž', 'Z'}, {U'Ľ', 'L'}, {U'ĺ', 'l'}, {U'Ý', 'Y'},
      {U'ý', 'y'}, {U'Á', 'A'}, {U'Í', 'I'}, {U'Ú', 'U'}, {U'Ó', 'O'}, {U'ó', 0xA2},
      // Other alphabets: Hungarian, Polish, Nordic, Vietnamese, Romanian.
      {U'ő', 'o'}, {U'Ű', 'U'}, {U'ł', 'l'}, {U'Ø', 'O'}, {U'ø', 'o'}, {U'ễ', 'e'}, {U'ș', 's'},
      {U'Ð', 'D'}, {U'ð', 'd'}, {U'ı', 'i'}, {U'ſ', 's'}, {U'ŉ', 'n'},
      // A letter held with other marks keeps it; two letters in one give the first.
      {U'Ǣ', 0x92}, {U'ǽ', 0x91}, {U'ẞ', 0xE1}, {U'Œ', 'O'}, {U'œ', 'o'}, {U'ǅ', 'D'}, {U'Ǉ', 'L'},
      {U'Þ', 'T'}, {U'Ĳ', 'I'}, {U'Ɵ', 'O'},
      // What the code page holds stays.
      {U'a', 'a'}, {U' ', 0x20}, {U'~', 0x7E}, {U'í', 0xA1}, {U'é', 0x82}, {U'á', 0xA0}, {U'ü', 0x81},
      {U'Ç', 0x80}, {U'ß', 0xE1}, {U'ñ', 0xA4}, {U'Ä', 0x8E}, {U'α', 0xE0}, {U'½', 0xAB}, {U'▒', 0xB1},
      {U'⌂', 0x7F}, {U'\u00A0', 0xFF},
      // No letter at all.
      {U'€', '?'}, {U'×', '?'}, {U'ə', '?'}, {U'Ʒ', '?'}, {U'ǃ', '?'}, {U'Ж', '?'}, {U'ω', '?'},
      {U'中', '?'}, {0x1F600, '?'}, {U'\u00AD', '?'}, {U'☺', '?'}, {0x10FFFF, '?'},
      // No character: control codes and a mark alone.
      {U'\0', -1}, {U'\n', -1}, {0x1B, -1}, {0x7F, -1}, {0x85, -1}, {0x9F, -1}, {0x0301, -1},
      {0x030C, -1}, {0x036F, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Cp437FromTyped(c.typed), c.byte) << "U+" << std::hex << static_cast<uint32_t>(c.typed);
}

// Every character a keystroke can give is one printable byte of the code page
// (20h-FFh); only control codes and lone marks give none.
TEST(Cp437Fold, EveryCharacterGivesOneByteOrNone) {
  for (char32_t u = 0; u < 0x30000; ++u) {
    const int b = Cp437FromTyped(u);
    const bool none = u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || (u >= 0x300 && u < 0x370);
    if (none) {
      ASSERT_EQ(b, -1) << "U+" << std::hex << static_cast<uint32_t>(u);
    } else {
      ASSERT_GE(b, 0x20) << "U+" << std::hex << static_cast<uint32_t>(u);
      ASSERT_LE(b, 0xFF) << "U+" << std::hex << static_cast<uint32_t>(u);
      const int held = Cp437FromUnicode(u);
      if (held >= 0) {
        ASSERT_EQ(b, held);
      } else {
        ASSERT_NE(b, '.') << "U+" << std::hex << static_cast<uint32_t>(u) << " fell on a held entry";
      }
    }
  }
}

// Against iconv's transliteration of the Latin letters the code page lacks:
// one letter there is the same letter here; several letters there give the
// first of them (or the code page's own ligature, Æ æ ß); what iconv cannot
// write is '?' here too, but for a few letters it leaves out.
TEST(Cp437Fold, LatinLettersAgreeWithIconv) {
  std::vector<char32_t> letters;
  for (char32_t u = 0xC0; u < 0x250; ++u)
    if (Cp437FromUnicode(u) < 0 && u != 0xD7) letters.push_back(u);  // not × (no letter)
  for (char32_t u = 0x1E00; u < 0x1F00; ++u) letters.push_back(u);
  bool ok = false;
  const std::vector<std::string> lines = Transliterated(letters, ok);
  ASSERT_TRUE(ok) << "iconv -t ASCII//TRANSLIT did not run";
  ASSERT_EQ(lines.size(), letters.size());
  const std::u32string beyondIconv = U"ŉƟǄǅǆȠɊɋẛ";
  auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  for (size_t i = 0; i < letters.size(); ++i) {
    const char32_t u = letters[i];
    const std::string& t = lines[i];
    const int b = Cp437FromTyped(u);
    SCOPED_TRACE("U+" + std::to_string(static_cast<uint32_t>(u)) + " iconv '" + t + "'");
    if (t.size() == 1 && isLetter(t[0])) {
      EXPECT_EQ(b, t[0]);
    } else if (t.size() > 1 && isLetter(t[0]) && isLetter(t[1])) {
      EXPECT_TRUE(b == t[0] || b == 0x91 || b == 0x92 || b == 0xE1) << b;
    } else if (beyondIconv.find(u) == std::u32string::npos) {
      EXPECT_EQ(b, '?');
    } else {
      EXPECT_TRUE(b < 0x80 && isLetter(static_cast<char>(b))) << b;
    }
  }
}

}  // namespace
