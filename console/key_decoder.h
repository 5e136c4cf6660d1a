// The key decoder: turns the bytes a terminal sends into PC keys, without
// the terminal. It knows the running terminal's key sequences (from its
// terminfo entry) and a fixed table of the sequences terminals commonly send
// whatever their entry says (xterm and its relatives, tmux and screen, the
// Linux console, rxvt); where the two disagree the fixed table wins.
//
// ESC is both a key and the start of sequences. A byte that comes within
// EscapeWaitMs of the one before belongs with it; when a sequence has begun
// and nothing more comes within the wait, what is held is decided as it
// stands (a lone ESC is the Esc key). ESC before a key is Alt with it; ESC
// before a digit is a function key (1-9 F1-F9, 0 F10), for keyboards that
// have none; a control sequence that is not known (ESC [ parameters and a
// final byte) is dropped whole.
//
// Typed text arrives in the locale's encoding (UTF-8 unless told otherwise)
// and becomes code page 437; a character the code page lacks gives no key.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/device.h"

// The keys that terminals send as sequences.
enum class KeyName : uint8_t { F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
                               Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del, BackTab };
// What is held with them: Dropped is a combination the PC has no code for.
enum class Modifier : uint8_t { Plain, Shifted, Control, Alted, Dropped };

// What a sequence stands for. None: a key of the terminal that the PC lacks
// (the keypad's centre, the mouse, ...), which gives no key.
struct KeyAction {
  enum Kind : uint8_t { Key, Backspace, Enter, Suspend, None } kind = Key;
  KeyName key = KeyName::F1;
  Modifier mod = Modifier::Plain;
  bool operator==(const KeyAction&) const = default;
};

struct KeySequence {
  std::string bytes;
  KeyAction action;
};

// The fixed table of sequences known beside the terminal's own.
std::vector<KeySequence> KnownKeySequences();

// One thing the keyboard did: a key, or the break key (Ctrl-C).
struct KeyEvent {
  bool isBreak = false;
  PcKey key;
  bool operator==(const KeyEvent& other) const {
    return isBreak == other.isBreak && key.ch == other.key.ch && key.scan == other.key.scan;
  }
};

class KeyDecoder {
 public:
  // How long a sequence waits for its next byte.
  static constexpr int64_t EscapeWaitMs = 25;

  // terminal: the running terminal's sequences (from its terminfo entry);
  // the known ones are added to them.
  explicit KeyDecoder(const std::vector<KeySequence>& terminal = {});

  // Typed text in a single-byte encoding: the Unicode character of each byte
  // (for a locale that is not UTF-8).
  void UseSingleByteText(const std::array<char32_t, 256>& characters);

  // Bytes that arrived together, sinceLastMs after the byte before them.
  void Take(std::string_view bytes, int64_t sinceLastMs);
  // The wait has passed with nothing more: whatever is held is decided.
  void Expire();
  // Whether bytes are held to see whether more belong with them; the caller
  // then waits EscapeWaitMs for more and calls Take or Expire.
  bool Holding() const { return !held_.empty(); }

  // The keys decoded so far, taken out.
  std::vector<KeyEvent> TakeEvents();

 private:
  enum class Found { None, More, Complete };
  struct Match {
    Found found = Found::None;
    size_t length = 0;
    KeyAction action;
  };
  // A character of typed text: its length in bytes, or More when it is not
  // whole yet; invalid is true for bytes that are no character.
  struct Char {
    Found found = Found::None;
    size_t length = 0;
    char32_t c = 0;
    bool invalid = false;
  };

  void Decide();
  Match SequenceAt(size_t pos) const;
  Char CharAt(size_t pos) const;
  // Decodes ESC at pos with what follows; false when more must come first.
  bool EscapeAt(size_t& pos);
  void Act(const KeyAction& action);
  void ActAfterEscape(const KeyAction& action);
  void TypeChar(char32_t c);
  void PushChar(uint8_t ch) { events_.push_back(KeyEvent{false, PcKey{ch, 0}}); }
  void PushScan(uint8_t scan) { events_.push_back(KeyEvent{false, PcKey{0, scan}}); }

  std::map<std::string, KeyAction, std::less<>> sequences_;
  size_t longest_ = 0;
  bool utf8_ = true;
  std::array<char32_t, 256> singleByte_{};
  std::string held_;
  bool expired_ = false;
  std::vector<KeyEvent> events_;
};
