#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// The keys as the key probe writes them: "CH SCAN" in hex, or "break".
std::string Shown(const std::vector<KeyEvent>& events) {
  std::string text;
  for (const KeyEvent& e : events) {
    if (!text.empty()) text += ",";
    if (e.isBreak) {
      text += "break";
      continue;
    }
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02X %02X", e.key.ch, e.key.scan);
    text += buffer;
  }
  return text;
}

struct Piece {
  std::string bytes;
  int sinceLastMs = 0;
};

struct Case {
  const char* what;
  std::vector<Piece> input;
  bool waitPasses;  // nothing more comes: the decoder is told the wait has passed
  const char* keys;
};

// A terminal's own entry, as the device reads it from terminfo: Linux-style
// Shift+F1 (kf13), Backspace, Enter and Ctrl-Z, the keypad's centre (which
// the PC lacks), and an F1 that the known table overrules.
const std::vector<KeySequence> Terminal = {
    {"\033[25~", {KeyAction::Key, KeyName::F1, Modifier::Shifted}},
    {"\177", {KeyAction::Backspace}},
    {"\033OM", {KeyAction::Enter}},
    {"\032", {KeyAction::Suspend}},
    {"\033Ou", {KeyAction::None}},
    {"\033OP", {KeyAction::Key, KeyName::F9, Modifier::Plain}},
};

const Case Cases[] = {
    // Whole sequences, from the known table and from the terminal's entry.
    {"xterm F1", {{"\033OP"}}, false, "00 3B"},
    {"xterm F5", {{"\033[15~"}}, false, "00 3F"},
    {"xterm F12", {{"\033[24~"}}, false, "00 86"},
    {"Linux console F1 and F5", {{"\033[[A\033[[E"}}, false, "00 3B,00 3F"},
    {"rxvt F1", {{"\033[11~"}}, false, "00 3B"},
    {"cursor keys, both modes", {{"\033[A\033OB\033[D\033OC"}}, false, "00 48,00 50,00 4B,00 4D"},
    {"editing keys", {{"\033[2~\033[3~\033[1~\033[4~\033[5~\033[6~\033[7~\033[8~"}}, false,
     "00 52,00 53,00 47,00 4F,00 49,00 51,00 47,00 4F"},
    {"Shift+F1, Ctrl+F2, Alt+F3, Alt+F5", {{"\033[1;2P\033[1;5Q\033[1;3R\033[15;3~"}}, false, "00 54,00 5F,00 6A,00 6C"},
    {"Ctrl+Up, Alt+Left, Shift+Tab", {{"\033[1;5A\033[1;3D\033[Z"}}, false, "00 8D,00 9B,00 0F"},
    {"Ctrl+Alt+F1 has no PC code", {{"\033[1;7Pa"}}, false, "61 00"},
    {"terminal's own Shift+F1", {{"\033[25~"}}, false, "00 54"},
    {"the known table overrules the terminal", {{"\033OP"}}, false, "00 3B"},
    {"terminal's Backspace, Enter, Ctrl-Z", {{"\177\033OM\032"}}, false, "08 00,0D 00,1A 00"},
    {"a terminal key the PC lacks", {{"\033Ouc\033\033Ouc"}}, false, "63 00,63 00"},
    // Sequences in pieces, and unfinished ones.
    {"F5 in three pieces within the wait", {{"\033"}, {"[1", 10}, {"5~", 20}}, false, "00 3F"},
    {"a sequence waits for its end", {{"\033[1"}}, false, ""},
    {"an unfinished sequence is dropped", {{"\033[1"}}, true, ""},
    {"unknown CSI dropped whole", {{"\033[99~c"}}, false, "63 00"},
    {"ESC O and a letter is Alt+O and the letter", {{"\033Oxc"}}, false, "00 18,78 00,63 00"},
    // ESC alone, told from a sequence by the wait.
    {"ESC then nothing", {{"\033"}}, true, "1B 00"},
    {"ESC waits for what follows", {{"\033"}}, false, ""},
    {"ESC and a within the wait is Alt+a", {{"\033"}, {"a", 10}}, false, "00 1E"},
    {"ESC and a after the wait are two keys", {{"\033"}, {"a", 30}}, false, "1B 00,61 00"},
    {"ESC twice", {{"\033\033"}}, true, "1B 00,1B 00"},
    {"ESC before a sequence is Alt with it", {{"\033\033OP"}}, false, "00 68"},
    {"ESC before Ctrl+F1 gives nothing", {{"\033\033[1;5Pa"}}, false, "61 00"},
    {"ESC before Enter's sequence is Enter", {{"\033\033OM"}}, false, "0D 00"},
    {"ESC before a control character", {{"\033\001"}}, false, "1B 00,01 00"},
    // Alt with letters, digits and signs.
    {"Alt+digits are F1..F10", {{"\0331\0334\0339\0330"}}, false, "00 3B,00 3E,00 43,00 44"},
    {"Alt+letters, either case", {{"\033x\033Q"}}, false, "00 2D,00 10"},
    {"Alt+signs, Alt+Enter, Alt+Backspace", {{"\033-\033=\033\r\033\b"}}, false, "00 82,00 83,00 1C,00 0E"},
    {"ESC before the terminal's Backspace is Backspace", {{"\033\177"}}, false, "08 00"},
    {"Alt with a sign the PC lacks", {{"\033!a"}}, false, "61 00"},
    // Control characters.
    {"Ctrl-C is the break key", {{"\003"}}, false, "break"},
    {"Ctrl-@ is dropped", {{std::string("\0d", 2)}}, false, "64 00"},
    {"Backspace and Enter, either code", {{"\b\177\r\n"}}, false, "08 00,08 00,0D 00,0D 00"},
    {"Tab and Ctrl-A", {{"\t\001"}}, false, "09 00,01 00"},
    // Typed text: UTF-8 into code page 437.
    {"ASCII letters", {{"aZ~"}}, false, "61 00,5A 00,7E 00"},
    {"UTF-8 letters and a box corner", {{"éü╔"}}, false, "82 00,81 00,C9 00"},
    {"a letter the code page lacks, without its marks", {{"Čeřů"}}, false, "43 00,65 00,72 00,75 00"},
    {"another character the code page lacks", {{"€b"}}, false, "3F 00,62 00"},
    {"a combining mark adds nothing", {{"e\u030Cb"}}, false, "65 00,62 00"},
    {"a UTF-8 letter in two pieces", {{"\xC3"}, {"\xA9", 5}}, false, "82 00"},
    {"half a UTF-8 letter, then nothing", {{"\xC3"}}, true, ""},
    {"bytes that are no UTF-8", {{"\xFF\xA9" "a"}}, false, "61 00"},
};

TEST(KeyDecoder, ByteSequences) {
  for (const Case& c : Cases) {
    KeyDecoder decoder(Terminal);
    for (const Piece& piece : c.input) decoder.Take(piece.bytes, piece.sinceLastMs);
    if (c.waitPasses) decoder.Expire();
    EXPECT_EQ(Shown(decoder.TakeEvents()), c.keys) << c.what;
    // Bytes are held only while more may belong with them.
    bool finished = c.waitPasses || std::string(c.keys) != "";
    if (finished) {
      EXPECT_FALSE(decoder.Holding()) << c.what;
    }
  }
}

TEST(KeyDecoder, HoldsUntilTheWaitHasPassed) {
  KeyDecoder decoder;
  decoder.Take("\033", 0);
  EXPECT_TRUE(decoder.Holding());
  EXPECT_EQ(Shown(decoder.TakeEvents()), "");
  decoder.Expire();
  EXPECT_FALSE(decoder.Holding());
  EXPECT_EQ(Shown(decoder.TakeEvents()), "1B 00");
}

TEST(KeyDecoder, SingleByteLocale) {
  std::array<char32_t, 256> latin1{};
  for (int i = 0; i < 256; ++i) latin1[i] = static_cast<char32_t>(i);
  KeyDecoder decoder;
  decoder.UseSingleByteText(latin1);
  decoder.Take("\xE9\xFC\xA4" "a", 0);  // é, ü, a sign the code page lacks
  EXPECT_EQ(Shown(decoder.TakeEvents()), "82 00,81 00,3F 00,61 00");
}

// Every sequence of the known table decodes to one key on its own, so that
// no entry is shadowed by another.
TEST(KeyDecoder, EveryKnownSequenceIsOneKey) {
  for (const KeySequence& s : KnownKeySequences()) {
    KeyDecoder decoder;
    decoder.Take(s.bytes, 0);
    decoder.Take("z", 0);
    std::vector<KeyEvent> events = decoder.TakeEvents();
    size_t keys = s.action.mod == Modifier::Dropped ? 0 : 1;
    ASSERT_EQ(events.size(), keys + 1) << s.bytes.substr(1);
    EXPECT_EQ(events.back().key.ch, 'z') << s.bytes.substr(1);
    if (keys == 1) {
      EXPECT_EQ(events[0].key.ch, 0) << s.bytes.substr(1);
    }
  }
}

// The function keys in every form the decoder knows, decoded with no
// terminfo entries, against the PC's scan codes: plain, Shift, Ctrl, Alt.
struct FunctionKeyRow {
  const char* name;
  uint8_t scan[4];
  const char* ss3;     // ESC O and a letter (F1-F4); also the letter of CSI 1;m
  const char* tilde;   // CSI n ~
  const char* linux;   // the Linux console's ESC [ [ and a letter (F1-F5)
};

const FunctionKeyRow FunctionKeys[] = {
    {"F1", {0x3B, 0x54, 0x5E, 0x68}, "P", "11", "A"},   {"F2", {0x3C, 0x55, 0x5F, 0x69}, "Q", "12", "B"},
    {"F3", {0x3D, 0x56, 0x60, 0x6A}, "R", "13", "C"},   {"F4", {0x3E, 0x57, 0x61, 0x6B}, "S", "14", "D"},
    {"F5", {0x3F, 0x58, 0x62, 0x6C}, nullptr, "15", "E"}, {"F6", {0x40, 0x59, 0x63, 0x6D}, nullptr, "17", nullptr},
    {"F7", {0x41, 0x5A, 0x64, 0x6E}, nullptr, "18", nullptr}, {"F8", {0x42, 0x5B, 0x65, 0x6F}, nullptr, "19", nullptr},
    {"F9", {0x43, 0x5C, 0x66, 0x70}, nullptr, "20", nullptr}, {"F10", {0x44, 0x5D, 0x67, 0x71}, nullptr, "21", nullptr},
    {"F11", {0x85, 0x87, 0x89, 0x8B}, nullptr, "23", nullptr}, {"F12", {0x86, 0x88, 0x8A, 0x8C}, nullptr, "24", nullptr},
};

// The xterm modifier parameter m (1 + Shift 1, Alt 2, Ctrl 4) and the column
// of the scan code it gives; Ctrl with Alt has none (-1).
const std::pair<int, int> ModifierColumns[] = {{2, 1}, {3, 3}, {4, 3}, {5, 2}, {6, 2}, {7, -1}, {8, -1}};

struct FunctionKeyCase {
  std::string bytes;
  std::string keys;  // as Shown writes them, with the 'z' typed after
};

std::vector<FunctionKeyCase> FunctionKeyCases() {
  std::vector<FunctionKeyCase> cases;
  auto add = [&cases](const std::string& bytes, int scan) {
    char key[16];
    std::snprintf(key, sizeof key, "00 %02X,", scan);
    cases.push_back({bytes, (scan < 0 ? std::string() : std::string(key)) + "7A 00"});
  };
  for (int i = 0; i < 12; ++i) {
    const FunctionKeyRow& k = FunctionKeys[i];
    std::vector<std::string> plain = {std::string("\033[") + k.tilde + "~"};
    if (k.ss3 != nullptr) plain.push_back(std::string("\033O") + k.ss3);
    if (k.linux != nullptr) plain.push_back(std::string("\033[[") + k.linux);
    for (const std::string& bytes : plain) {
      add(bytes, k.scan[0]);
      add("\033" + bytes, k.scan[3]);  // ESC before a key is Alt with it
    }
    for (auto [m, column] : ModifierColumns) {
      const std::string bytes = k.ss3 != nullptr ? "\033[1;" + std::to_string(m) + k.ss3
                                                 : std::string("\033[") + k.tilde + ";" + std::to_string(m) + "~";
      add(bytes, column < 0 ? -1 : k.scan[column]);
    }
    if (i < 10) add("\033" + std::to_string((i + 1) % 10), k.scan[0]);  // Alt+1 .. Alt+9, Alt+0
  }
  return cases;
}

std::string Readable(const std::string& bytes) {
  std::string text;
  for (char c : bytes) text += c == '\033' ? std::string("ESC") : std::string(1, c);
  return text;
}

TEST(KeyDecoder, EveryFunctionKeyInEveryForm) {
  for (const FunctionKeyCase& c : FunctionKeyCases()) {
    KeyDecoder decoder;
    decoder.Take(c.bytes + "z", 0);
    EXPECT_EQ(Shown(decoder.TakeEvents()), c.keys) << Readable(c.bytes);
  }
}

// Every function key sequence of the known table is one of those above, with
// the same key: a form added or changed there is added here too.
TEST(KeyDecoder, KnownFunctionKeysAreInTheTable) {
  std::vector<std::string> table;
  for (const FunctionKeyCase& c : FunctionKeyCases()) table.push_back(c.bytes);
  for (const KeySequence& s : KnownKeySequences()) {
    if (s.action.kind != KeyAction::Key || s.action.key > KeyName::F12) continue;
    EXPECT_NE(std::find(table.begin(), table.end(), s.bytes), table.end()) << Readable(s.bytes);
  }
}

// Sequences next to the known ones are no keys: a control sequence is dropped
// whole up to its final byte (for ESC [ [ the second "["; the letter after it
// is typed).
TEST(KeyDecoder, NearMissesAreNoKeys) {
  const std::pair<const char*, const char*> nearMisses[] = {
      {"\033[10~", "7A 00"},   {"\033[16~", "7A 00"},   {"\033[22~", "7A 00"},  {"\033[25~", "7A 00"},
      {"\033[26~", "7A 00"},   {"\033[1;1P", "7A 00"},  {"\033[1;9P", "7A 00"}, {"\033[22;2~", "7A 00"},
      {"\033[16;5~", "7A 00"}, {"\033[15;1~", "7A 00"}, {"\033[11;2~", "7A 00"}, {"\033[[F", "46 00,7A 00"},
  };
  for (auto [bytes, keys] : nearMisses) {
    KeyDecoder decoder;
    decoder.Take(std::string(bytes) + "z", 0);
    EXPECT_EQ(Shown(decoder.TakeEvents()), keys) << Readable(bytes);
  }
}

}  // namespace
