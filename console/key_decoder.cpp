#include "console/key_decoder.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/cp437_fold.h"
#include "console/console.h"

namespace {

constexpr char Esc = '\033';

// The PC scan codes, by key and by modifier (plain, Shift, Ctrl, Alt).
constexpr uint8_t ScanOf[][4] = {
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A}, {0x3E, 0x57, 0x61, 0x6B},
    {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D}, {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F},
    {0x43, 0x5C, 0x66, 0x70}, {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
    {0x47, 0x47, 0x77, 0x97}, {0x48, 0x48, 0x8D, 0x98}, {0x49, 0x49, 0x84, 0x99}, {0x4B, 0x4B, 0x73, 0x9B},
    {0x4D, 0x4D, 0x74, 0x9D}, {0x4F, 0x4F, 0x75, 0x9F}, {0x50, 0x50, 0x91, 0xA0}, {0x51, 0x51, 0x76, 0xA1},
    {0x52, 0x52, 0x92, 0xA2}, {0x53, 0x53, 0x93, 0xA3}, {0x0F, 0x0F, 0x94, 0xA5},
};
static_assert(std::size(ScanOf) == static_cast<size_t>(KeyName::BackTab) + 1);

uint8_t ScanCode(KeyName key, Modifier mod) { return ScanOf[static_cast<int>(key)][static_cast<int>(mod)]; }

// Alt+letter scan codes, a to z.
constexpr uint8_t AltLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                       0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Alt with a sign or an editing key (ESC then the character).
int AltOtherScan(char32_t c) {
  switch (c) {
    case '-': return 0x82;
    case '=': return 0x83;
    case ']': return 0x1B;
    case ';': return 0x27;
    case '\'': return 0x28;
    case '`': return 0x29;
    case '\\': return 0x2B;
    case ',': return 0x33;
    case '.': return 0x34;
    case '/': return 0x35;
    case 13: case 10: return 0x1C;
    case 8: case 127: return 0x0E;
    case 9: return 0xA5;
    default: return -1;
  }
}

constexpr KeyAction K(KeyName key, Modifier mod = Modifier::Plain) { return KeyAction{KeyAction::Key, key, mod}; }

// The modifier of an xterm-style parameter: 1 + (1 shift, 2 alt, 4 ctrl).
Modifier ModifierOf(int parameter) {
  int bits = parameter - 1;
  bool shift = bits & 1, alt = bits & 2, ctrl = bits & 4;
  if (alt && ctrl) return Modifier::Dropped;
  if (alt) return Modifier::Alted;
  if (ctrl) return Modifier::Control;
  if (shift) return Modifier::Shifted;
  return Modifier::Plain;
}

KeyName FunctionKey(int index) { return static_cast<KeyName>(static_cast<int>(KeyName::F1) + index); }

}  // namespace

// The sequences terminals commonly send that a terminfo entry may lack: the
// xterm, Linux console and rxvt function keys, the cursor keys in both modes,
// and the xterm modified keys (so that Shift+F1 is not read as ESC, "[", ...).
std::vector<KeySequence> KnownKeySequences() {
  std::vector<KeySequence> known;
  auto define = [&known](std::string bytes, KeyName key, Modifier mod) {
    known.push_back(KeySequence{std::move(bytes), K(key, mod)});
  };
  const std::string esc(1, Esc);
  for (int i = 0; i < 4; ++i) {
    define(esc + "O" + static_cast<char>('P' + i), FunctionKey(i), Modifier::Plain);
    define(esc + "[1" + static_cast<char>('1' + i) + "~", FunctionKey(i), Modifier::Plain);
  }
  for (int i = 0; i < 5; ++i) define(esc + "[[" + static_cast<char>('A' + i), FunctionKey(i), Modifier::Plain);
  // F5..F12 as CSI n ~.
  constexpr int tildeNumbers[8] = {15, 17, 18, 19, 20, 21, 23, 24};
  for (int i = 0; i < 8; ++i)
    define(esc + "[" + std::to_string(tildeNumbers[i]) + "~", FunctionKey(4 + i), Modifier::Plain);
  // Cursor keys, normal and application mode.
  const std::pair<char, KeyName> letters[] = {{'A', KeyName::Up},   {'B', KeyName::Down}, {'C', KeyName::Right},
                                              {'D', KeyName::Left}, {'H', KeyName::Home}, {'F', KeyName::End}};
  for (auto [letter, key] : letters) {
    define(esc + "[" + letter, key, Modifier::Plain);
    define(esc + "O" + letter, key, Modifier::Plain);
  }
  const std::pair<int, KeyName> editing[] = {{1, KeyName::Home}, {2, KeyName::Ins},  {3, KeyName::Del},
                                             {4, KeyName::End},  {5, KeyName::PgUp}, {6, KeyName::PgDn},
                                             {7, KeyName::Home}, {8, KeyName::End}};
  for (auto [number, key] : editing) define(esc + "[" + std::to_string(number) + "~", key, Modifier::Plain);
  define(esc + "[Z", KeyName::BackTab, Modifier::Plain);
  // Modified keys, xterm style: CSI 1 ; m P..S, CSI n ; m ~, CSI 1 ; m A..H.
  for (int m = 2; m <= 8; ++m) {
    Modifier mod = ModifierOf(m);
    // Appended, not "literal" + string: GCC 12 warns wrongly (-Wrestrict) about the latter.
    std::string param(1, ';');
    param += std::to_string(m);
    for (int i = 0; i < 4; ++i) define(esc + "[1" + param + static_cast<char>('P' + i), FunctionKey(i), mod);
    for (int i = 0; i < 8; ++i)
      define(esc + "[" + std::to_string(tildeNumbers[i]) + param + "~", FunctionKey(4 + i), mod);
    for (auto [letter, key] : letters) define(esc + "[1" + param + letter, key, mod);
    for (auto [number, key] : editing)
      if (number <= 6) define(esc + "[" + std::to_string(number) + param + "~", key, mod);
  }
  return known;
}

KeyDecoder::KeyDecoder(const std::vector<KeySequence>& terminal) {
  // The terminal's own first (where its entry names one sequence twice, the
  // first name counts), then the known ones over them.
  for (const KeySequence& s : terminal)
    if (!s.bytes.empty()) sequences_.emplace(s.bytes, s.action);
  for (KeySequence& s : KnownKeySequences()) sequences_[s.bytes] = s.action;
  for (const auto& [bytes, action] : sequences_) longest_ = std::max(longest_, bytes.size());
}

void KeyDecoder::UseSingleByteText(const std::array<char32_t, 256>& characters) {
  utf8_ = false;
  singleByte_ = characters;
}

void KeyDecoder::Take(std::string_view bytes, int64_t sinceLastMs) {
  if (bytes.empty()) return;
  if (!held_.empty() && sinceLastMs > EscapeWaitMs) Expire();
  held_.append(bytes);
  Decide();
}

void KeyDecoder::Expire() {
  expired_ = true;
  Decide();
  expired_ = false;
  held_.clear();
}

std::vector<KeyEvent> KeyDecoder::TakeEvents() { return std::exchange(events_, {}); }

// The longest known sequence at pos, or More while the bytes there could still
// become a longer one (until the wait has passed).
KeyDecoder::Match KeyDecoder::SequenceAt(size_t pos) const {
  std::string_view rest = std::string_view(held_).substr(pos);
  Match match;
  for (size_t length = 1; length <= std::min(rest.size(), longest_); ++length)
    if (auto it = sequences_.find(rest.substr(0, length)); it != sequences_.end())
      match = Match{Found::Complete, length, it->second};
  if (!expired_) {
    auto it = sequences_.upper_bound(rest);
    if (it != sequences_.end() && it->first.starts_with(rest))
      return Match{Found::More, 0, {}};
  }
  return match;
}

KeyDecoder::Char KeyDecoder::CharAt(size_t pos) const {
  auto b = static_cast<uint8_t>(held_[pos]);
  if (b < 0x80) return Char{Found::Complete, 1, b};
  if (!utf8_) {
    char32_t c = singleByte_[b];
    return Char{Found::Complete, 1, c, c == 0};
  }
  size_t length = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
  if (length == 0 || b >= 0xF8) return Char{Found::Complete, 1, 0, true};
  char32_t c = b & (0x3F >> (length - 1));
  for (size_t i = 1; i < length; ++i) {
    if (pos + i >= held_.size()) return expired_ ? Char{Found::Complete, i, 0, true} : Char{Found::More};
    auto next = static_cast<uint8_t>(held_[pos + i]);
    if ((next & 0xC0) != 0x80) return Char{Found::Complete, i, 0, true};
    c = (c << 6) | (next & 0x3F);
  }
  bool overlong = (length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF));
  bool surrogate = c >= 0xD800 && c <= 0xDFFF;
  return Char{Found::Complete, length, c, overlong || surrogate};
}

void KeyDecoder::Decide() {
  size_t pos = 0;
  while (pos < held_.size()) {
    Match match = SequenceAt(pos);
    if (match.found == Found::More) break;
    if (match.found == Found::Complete) {
      Act(match.action);
      pos += match.length;
      continue;
    }
    if (held_[pos] == Esc) {
      if (!EscapeAt(pos)) break;
      continue;
    }
    Char ch = CharAt(pos);
    if (ch.found == Found::More) break;
    if (!ch.invalid) TypeChar(ch.c);
    pos += ch.length;
  }
  held_.erase(0, pos);
}

// ESC that is no sequence of its own, with what follows it: Alt with a key,
// a function key for a digit, an unknown control sequence dropped whole.
bool KeyDecoder::EscapeAt(size_t& pos) {
  size_t next = pos + 1;
  if (next == held_.size()) {
    if (!expired_) return false;
    PushChar(Key::Esc);  // ESC alone
    pos = next;
    return true;
  }
  Match match = SequenceAt(next);
  if (match.found == Found::More) return false;
  if (match.found == Found::Complete) {
    ActAfterEscape(match.action);
    pos = next + match.length;
    return true;
  }
  Char ch = CharAt(next);
  if (ch.found == Found::More) return false;
  char32_t c = ch.invalid ? 0xFFFD : ch.c;
  size_t end = next + ch.length;
  if (c >= 'a' && c <= 'z') {
    PushScan(AltLetterScan[c - 'a']);
  } else if (c >= 'A' && c <= 'Z') {
    PushScan(AltLetterScan[c - 'A']);
  } else if (c >= '1' && c <= '9') {
    PushScan(ScanCode(FunctionKey(static_cast<int>(c - '1')), Modifier::Plain));
  } else if (c == '0') {
    PushScan(ScanCode(KeyName::F10, Modifier::Plain));
  } else if (c == '[') {
    // CSI: parameters and intermediates up to a final byte; any other byte
    // ends it too and goes with it.
    for (;;) {
      if (end == held_.size()) {
        if (!expired_) return false;
        break;
      }
      auto b = static_cast<uint8_t>(held_[end]);
      if (b >= 0x20 && b <= 0x3F) {
        ++end;
        continue;
      }
      Char last = CharAt(end);
      if (last.found == Found::More) return false;
      end += last.length;
      break;
    }
  } else if (c == 27) {
    PushChar(Key::Esc);  // the first ESC alone; the second starts afresh
    end = next;
  } else if (int scan = AltOtherScan(c); scan >= 0) {
    PushScan(static_cast<uint8_t>(scan));
  } else if (c < 0x20) {
    PushChar(Key::Esc);
    TypeChar(c);
  }
  // ESC with any other character: an Alt combination the PC has no code for.
  pos = end;
  return true;
}

void KeyDecoder::Act(const KeyAction& action) {
  switch (action.kind) {
    case KeyAction::Backspace:
      PushChar(Key::Backspace);
      return;
    case KeyAction::Enter:
      PushChar(Key::Enter);
      return;
    case KeyAction::Suspend:  // Ctrl-Z, where terminfo names it a key
      PushChar(26);
      return;
    case KeyAction::Key:
      if (action.mod != Modifier::Dropped) PushScan(ScanCode(action.key, action.mod));
      return;
    case KeyAction::None:
      return;
  }
}

// ESC before a key is Alt with it (Ctrl with Alt has no PC code); Backspace
// and Enter stay themselves.
void KeyDecoder::ActAfterEscape(const KeyAction& action) {
  switch (action.kind) {
    case KeyAction::Backspace:
    case KeyAction::Enter:
      Act(action);
      return;
    case KeyAction::Suspend:
    case KeyAction::None:
      return;
    case KeyAction::Key:
      if (action.mod != Modifier::Dropped && action.mod != Modifier::Control)
        PushScan(ScanCode(action.key, Modifier::Alted));
      return;
  }
}

void KeyDecoder::TypeChar(char32_t c) {
  switch (c) {
    case 0:
      return;  // Ctrl-@ would read as the start of an extended key
    case 3:
      events_.push_back(KeyEvent{true, PcKey{}});  // Ctrl-C is the break key, not a key
      return;
    case 8:
    case 127:
      PushChar(Key::Backspace);
      return;
    case 10:
    case 13:
      PushChar(Key::Enter);
      return;
    default:
      break;
  }
  if (c < 0x80) {
    PushChar(static_cast<uint8_t>(c));
    return;
  }
  int b = Cp437FromTyped(c);  // a letter the code page lacks loses its marks, any other character is '?'
  if (b >= 0) PushChar(static_cast<uint8_t>(b));
}
