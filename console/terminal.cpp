// The terminal backend over ncursesw. This is the only file that knows
// ncurses; everything else talks to the ConsoleDevice interface.
#define NCURSES_WIDECHAR 1
#include "console/terminal.h"

#include <curses.h>
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <stdexcept>
#include <string>

#include "base/cp437.h"
#include "base/cp437_fold.h"
#include "console/ending.h"

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

namespace {

// PC colour numbers put blue in bit 0 and red in bit 2, terminals the other
// way round.
constexpr int AnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The entries of the 256-colour palette nearest to the PC text colours, taken
// from the colour cube and the grey ramp (indices 16 and up), which themes
// leave alone.
constexpr int PaletteOfPc[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

// Backgrounds shown in reverse video on a terminal without colours: the light
// ones (green, cyan, brown, light grey), i.e. the bars, boxes and buttons.
constexpr bool LightBackground[8] = {false, false, true, true, false, false, true, true};

}  // namespace

ColorDepth ColorDepthOf(bool hasColors, int colors, int pairs) {
  if (!hasColors || colors < 8 || pairs < 64) return ColorDepth::Mono;
  if (colors >= 256 && pairs >= 129) return ColorDepth::Many;
  if (colors >= 16 && pairs >= 129) return ColorDepth::Sixteen;
  return ColorDepth::Eight;
}

int TerminalForeground(ColorDepth depth, int pc) {
  pc &= 15;
  switch (depth) {
    case ColorDepth::Many:
      return PaletteOfPc[pc];
    case ColorDepth::Sixteen:
      return (pc & 8) + AnsiOfPc[pc & 7];
    default:
      return AnsiOfPc[pc & 7];
  }
}

int TerminalBackground(ColorDepth depth, int pc) {
  pc &= 7;
  return depth == ColorDepth::Many ? PaletteOfPc[pc] : AnsiOfPc[pc];
}

int ColorPairOf(ColorDepth depth, int fg, int bg) {
  fg &= 15;
  bg &= 7;
  switch (depth) {
    case ColorDepth::Mono:
      return 0;
    case ColorDepth::Eight:
      return bg * 8 + (7 - (fg & 7));
    default:
      return 1 + bg * 16 + fg;
  }
}

int HighestColorPair(ColorDepth depth) {
  switch (depth) {
    case ColorDepth::Mono:
      return 0;
    case ColorDepth::Eight:
      return 63;
    default:
      return 128;
  }
}

CellLook LookOf(ColorDepth depth, uint8_t attr, bool canBlink) {
  int fg = attr & 15;
  int bg = (attr >> 4) & 7;
  CellLook look;
  look.blink = canBlink && (attr & 0x80) != 0;
  look.pair = ColorPairOf(depth, fg, bg);
  switch (depth) {
    case ColorDepth::Mono:
      look.reverse = LightBackground[bg];
      look.bold = fg >= 9;  // the bright colours, not dark grey
      break;
    case ColorDepth::Eight:
      look.bold = fg >= 8;
      break;
    default:
      break;
  }
  return look;
}

// ---------------------------------------------------------------------------
// Process-wide state shared with the signal handlers
// ---------------------------------------------------------------------------

namespace {

volatile sig_atomic_t gotInterrupt = 0, gotTerminate = 0, gotHangUp = 0, gotResize = 0;
int wakeRead = -1, wakeWrite = -1;

// What a crash handler writes to put the terminal right, prepared beforehand.
char resetText[512];
size_t resetLength = 0;
struct termios savedTermios;
bool haveSavedTermios = false;

TerminalDevice* activeDevice = nullptr;

constexpr int ControlSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
struct sigaction oldControl[std::size(ControlSignals)];
struct sigaction oldCrash[std::size(CrashSignals)];

void OnControlSignal(int sig) {
  int saved = errno;
  switch (sig) {
    case SIGINT:
      gotInterrupt = 1;
      break;
    case SIGTERM:
      gotTerminate = 1;
      break;
    case SIGHUP:
      gotHangUp = 1;
      break;
    case SIGWINCH:
      gotResize = 1;
      break;
    default:
      break;
  }
  if (wakeWrite >= 0) {
    ssize_t ignored = write(wakeWrite, "s", 1);
    (void)ignored;
  }
  errno = saved;
}

// Runs with the default action already back in place (SA_RESETHAND): the
// terminal is reset with async-signal-safe calls only, then the signal is
// raised again so that the process ends as it would have.
void OnCrashSignal(int sig) {
  if (resetLength > 0) {
    ssize_t ignored = write(STDOUT_FILENO, resetText, resetLength);
    (void)ignored;
  }
  if (haveSavedTermios) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
  raise(sig);
}

void InstallControlHandlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnControlSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a wait is cut short by the signal
  for (size_t i = 0; i < std::size(ControlSignals); ++i) sigaction(ControlSignals[i], &sa, &oldControl[i]);
}

void InstallCrashHandlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnCrashSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (size_t i = 0; i < std::size(CrashSignals); ++i) sigaction(CrashSignals[i], &sa, &oldCrash[i]);
}

void RestoreHandlers() {
  for (size_t i = 0; i < std::size(CrashSignals); ++i) sigaction(CrashSignals[i], &oldCrash[i], nullptr);
  for (size_t i = 0; i < std::size(ControlSignals); ++i) sigaction(ControlSignals[i], &oldControl[i], nullptr);
}

void DrainWakePipe() {
  char buffer[64];
  while (read(wakeRead, buffer, sizeof buffer) > 0) {
  }
}

// A terminfo string without its padding marks ("$<5>"), fit for write(2).
std::string Capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  std::string text;
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    text.push_back(*p);
  }
  return text;
}

void RestoreAtExit() {
  if (activeDevice != nullptr) activeDevice->Restore();
}

int64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// ---------------------------------------------------------------------------
// Glyphs
// ---------------------------------------------------------------------------

// What each code page 437 byte is drawn as: a wide character, and the
// attribute it needs (the alternate character set for line drawing that a
// non-Unicode locale falls back to).
wchar_t glyphChar[256];
attr_t glyphAttr[256];

// Line drawing, shades, blocks and a few symbols, for a locale that cannot
// encode them: the terminal's own line drawing set. It has single lines only,
// which stand for the double ones too.
const cchar_t* LineFallback(uint8_t b) {
  switch (b) {
    case 0xB3: case 0xBA: return WACS_VLINE;
    case 0xB4: case 0xB5: case 0xB6: case 0xB9: return WACS_RTEE;
    case 0xB7: case 0xB8: case 0xBB: case 0xBF: return WACS_URCORNER;
    case 0xBC: case 0xBD: case 0xBE: case 0xD9: return WACS_LRCORNER;
    case 0xC0: case 0xC8: case 0xD3: case 0xD4: return WACS_LLCORNER;
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return WACS_BTEE;
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return WACS_TTEE;
    case 0xC3: case 0xC6: case 0xC7: case 0xCC: return WACS_LTEE;
    case 0xC4: case 0xCD: return WACS_HLINE;
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return WACS_PLUS;
    case 0xC9: case 0xD5: case 0xD6: case 0xDA: return WACS_ULCORNER;
    case 0xB0: case 0xB1: case 0xB2: return WACS_CKBOARD;
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE: return WACS_BLOCK;
    case 0x07: case 0xF9: case 0xFA: return WACS_BULLET;
    case 0x04: return WACS_DIAMOND;
    case 0x18: case 0x1E: return WACS_UARROW;
    case 0x19: case 0x1F: return WACS_DARROW;
    case 0x1A: case 0x10: return WACS_RARROW;
    case 0x1B: case 0x11: return WACS_LARROW;
    case 0x9C: return WACS_STERLING;
    case 0xE3: return WACS_PI;
    case 0xF1: return WACS_PLMINUS;
    case 0xF2: return WACS_GEQUAL;
    case 0xF3: return WACS_LEQUAL;
    case 0xF8: return WACS_DEGREE;
    default: return nullptr;
  }
}

// Plain ASCII for the letters and signs of 80h-AFh; '?' for the rest.
constexpr char AsciiOf80[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--?" "?!<>";
static_assert(sizeof AsciiOf80 == 0x30 + 1);

wchar_t AsciiFallback(uint8_t b) {
  if (b == 0x00 || b == 0xFF) return L' ';
  if (b >= 0x80 && b < 0xB0) return static_cast<wchar_t>(AsciiOf80[b - 0x80]);
  if (b == 0xE1) return L's';
  if (b == 0xF6) return L'/';
  if (b == 0xFD) return L'2';
  return L'?';
}

bool LocaleEncodes(char32_t u) {
  char buffer[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(buffer, static_cast<wchar_t>(u), &state) != static_cast<size_t>(-1);
}

void BuildGlyphs(bool utf8) {
  for (int i = 0; i < 256; ++i) {
    auto b = static_cast<uint8_t>(i);
    char32_t u = Cp437Glyph(b);
    glyphAttr[i] = 0;
    if (utf8 || (u < 0x80) || (u >= 0xA0 && LocaleEncodes(u) && b >= 0x20)) {
      glyphChar[i] = static_cast<wchar_t>(u);
      continue;
    }
    if (const cchar_t* line = LineFallback(b)) {
      wchar_t text[CCHARW_MAX + 1] = {};
      attr_t attrs = 0;
      short pair = 0;
      if (getcchar(line, text, &attrs, &pair, nullptr) != ERR && text[0] != 0) {
        glyphChar[i] = text[0];
        glyphAttr[i] = attrs & A_ALTCHARSET;
        continue;
      }
    }
    glyphChar[i] = AsciiFallback(b);
  }
}

// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------

// The keys that arrive as terminal key codes, and their modifiers.
enum KeyName { KF1, KF2, KF3, KF4, KF5, KF6, KF7, KF8, KF9, KF10, KF11, KF12,
               KHome, KUp, KPgUp, KLeft, KRight, KEnd, KDown, KPgDn, KIns, KDel, KBackTab, KeyNames };
enum Modifier { Plain, Shifted, Control, Alted, Dropped };

struct KeyMeaning {
  KeyName key;
  Modifier mod;
};

// The PC scan codes, by key and by modifier (plain, Shift, Ctrl, Alt).
constexpr uint8_t ScanOf[KeyNames][4] = {
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A}, {0x3E, 0x57, 0x61, 0x6B},
    {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D}, {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F},
    {0x43, 0x5C, 0x66, 0x70}, {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
    {0x47, 0x47, 0x77, 0x97}, {0x48, 0x48, 0x8D, 0x98}, {0x49, 0x49, 0x84, 0x99}, {0x4B, 0x4B, 0x73, 0x9B},
    {0x4D, 0x4D, 0x74, 0x9D}, {0x4F, 0x4F, 0x75, 0x9F}, {0x50, 0x50, 0x91, 0xA0}, {0x51, 0x51, 0x76, 0xA1},
    {0x52, 0x52, 0x92, 0xA2}, {0x53, 0x53, 0x93, 0xA3}, {0x0F, 0x0F, 0x94, 0xA5},
};

// Alt+letter scan codes, a to z.
constexpr uint8_t AltLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                       0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Alt with a sign or an editing key (ESC then the character).
int AltOtherScan(uint32_t c) {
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

// The key codes of this terminal that the backend gave a meaning, besides
// ncurses' own KEY_ constants.
std::map<int, KeyMeaning> codeMeanings;

// The modifier of an xterm-style parameter: 1 + (1 shift, 2 alt, 4 ctrl).
Modifier ModifierOf(int parameter) {
  int bits = parameter - 1;
  bool shift = bits & 1, alt = bits & 2, ctrl = bits & 4;
  if (alt && ctrl) return Dropped;
  if (alt) return Alted;
  if (ctrl) return Control;
  if (shift) return Shifted;
  return Plain;
}

// The sequences terminals commonly send that a terminfo entry may lack: the
// xterm, Linux console and rxvt function keys, the cursor keys in both modes,
// and the xterm modified keys (so that Shift+F1 is not read as ESC, "[", ...).
void DefineKeySequences() {
  codeMeanings.clear();
  int nextCode = 0x3000;
  auto define = [&nextCode](const std::string& sequence, KeyName key, Modifier mod) {
    int code = key_defined(sequence.c_str());
    if (code == 0) {
      code = nextCode++;
      if (define_key(sequence.c_str(), code) == ERR) return;
    }
    if (code > 0) codeMeanings[code] = KeyMeaning{key, mod};
  };
  const std::string esc = "\033";
  for (int i = 0; i < 4; ++i) {
    auto key = static_cast<KeyName>(KF1 + i);
    define(esc + "O" + static_cast<char>('P' + i), key, Plain);
    define(esc + "[1" + static_cast<char>('1' + i) + "~", key, Plain);
  }
  for (int i = 0; i < 5; ++i) define(esc + "[[" + static_cast<char>('A' + i), static_cast<KeyName>(KF1 + i), Plain);
  // F5..F12 as CSI n ~.
  constexpr int tildeNumbers[8] = {15, 17, 18, 19, 20, 21, 23, 24};
  for (int i = 0; i < 8; ++i)
    define(esc + "[" + std::to_string(tildeNumbers[i]) + "~", static_cast<KeyName>(KF5 + i), Plain);
  // Cursor keys, normal and application mode.
  const std::pair<char, KeyName> letters[] = {{'A', KUp}, {'B', KDown}, {'C', KRight}, {'D', KLeft},
                                              {'H', KHome}, {'F', KEnd}};
  for (auto [letter, key] : letters) {
    define(esc + "[" + letter, key, Plain);
    define(esc + "O" + letter, key, Plain);
  }
  const std::pair<int, KeyName> editing[] = {{1, KHome}, {2, KIns}, {3, KDel}, {4, KEnd},
                                             {5, KPgUp}, {6, KPgDn}, {7, KHome}, {8, KEnd}};
  for (auto [number, key] : editing) define(esc + "[" + std::to_string(number) + "~", key, Plain);
  define(esc + "[Z", KBackTab, Plain);
  // Modified keys, xterm style: CSI 1 ; m P..S, CSI n ; m ~, CSI 1 ; m A..H.
  for (int m = 2; m <= 8; ++m) {
    Modifier mod = ModifierOf(m);
    std::string param = ";" + std::to_string(m);
    for (int i = 0; i < 4; ++i)
      define(esc + "[1" + param + static_cast<char>('P' + i), static_cast<KeyName>(KF1 + i), mod);
    for (int i = 0; i < 8; ++i)
      define(esc + "[" + std::to_string(tildeNumbers[i]) + param + "~", static_cast<KeyName>(KF5 + i), mod);
    for (auto [letter, key] : letters) define(esc + "[1" + param + letter, key, mod);
    for (auto [number, key] : editing)
      if (number <= 6) define(esc + "[" + std::to_string(number) + param + "~", key, mod);
  }
}

// The meaning of one of ncurses' own key codes; false when it has none here.
bool MeaningOfCode(int code, KeyMeaning& meaning) {
  if (auto it = codeMeanings.find(code); it != codeMeanings.end()) {
    meaning = it->second;
    return true;
  }
  if (code >= KEY_F(1) && code <= KEY_F(63)) {
    int n = code - KEY_F(1);  // 0-based; xterm numbers the modified keys on
    static constexpr Modifier groups[] = {Plain, Shifted, Control, Control, Alted, Alted};
    meaning = KeyMeaning{static_cast<KeyName>(KF1 + n % 12), groups[n / 12]};
    return true;
  }
  switch (code) {
    case KEY_UP: meaning = {KUp, Plain}; return true;
    case KEY_DOWN: meaning = {KDown, Plain}; return true;
    case KEY_LEFT: meaning = {KLeft, Plain}; return true;
    case KEY_RIGHT: meaning = {KRight, Plain}; return true;
    case KEY_HOME: case KEY_A1: case KEY_FIND: meaning = {KHome, Plain}; return true;
    case KEY_END: case KEY_C1: case KEY_SELECT: meaning = {KEnd, Plain}; return true;
    case KEY_PPAGE: case KEY_A3: meaning = {KPgUp, Plain}; return true;
    case KEY_NPAGE: case KEY_C3: meaning = {KPgDn, Plain}; return true;
    case KEY_IC: meaning = {KIns, Plain}; return true;
    case KEY_DC: meaning = {KDel, Plain}; return true;
    case KEY_SR: meaning = {KUp, Shifted}; return true;
    case KEY_SF: meaning = {KDown, Shifted}; return true;
    case KEY_SLEFT: meaning = {KLeft, Shifted}; return true;
    case KEY_SRIGHT: meaning = {KRight, Shifted}; return true;
    case KEY_SHOME: meaning = {KHome, Shifted}; return true;
    case KEY_SEND: meaning = {KEnd, Shifted}; return true;
    case KEY_SPREVIOUS: meaning = {KPgUp, Shifted}; return true;
    case KEY_SNEXT: meaning = {KPgDn, Shifted}; return true;
    case KEY_SIC: meaning = {KIns, Shifted}; return true;
    case KEY_SDC: meaning = {KDel, Shifted}; return true;
    case KEY_BTAB: meaning = {KBackTab, Plain}; return true;
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The device
// ---------------------------------------------------------------------------

TerminalDevice::TerminalDevice() {
  if (activeDevice != nullptr) throw std::runtime_error("the terminal is already in use");
  if (tcgetattr(STDIN_FILENO, &savedTermios) != 0) throw std::runtime_error("standard input is not a terminal");
  haveSavedTermios = true;

  int fds[2];
  if (wakeRead < 0) {
    if (pipe(fds) != 0) throw std::runtime_error(std::string("cannot create a pipe: ") + std::strerror(errno));
    for (int fd : fds) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    wakeRead = fds[0];
    wakeWrite = fds[1];
  }
  gotInterrupt = 0;
  gotTerminate = 0;
  gotHangUp = 0;
  gotResize = 0;
  DrainWakePipe();

  // Installed before ncurses starts, so that it keeps its own handlers off
  // them: ours only set a flag and wake the wait.
  InstallControlHandlers();

  const char* term = std::getenv("TERM");
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    RestoreHandlers();
    throw std::runtime_error(std::string("cannot use the terminal type \"") + (term ? term : "") +
                             "\"; set TERM to the type of this terminal");
  }
  set_term(screen);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(25);
  curs_set(0);
  cursorShown_ = 0;

  if (has_colors()) start_color();
  depth_ = ColorDepthOf(has_colors(), COLORS, COLOR_PAIRS);
  if (depth_ != ColorDepth::Mono)
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg) {
        int pair = ColorPairOf(depth_, fg, bg);
        if (pair > 0)
          init_pair(static_cast<short>(pair), static_cast<short>(TerminalForeground(depth_, fg)),
                    static_cast<short>(TerminalBackground(depth_, bg)));
      }
  canBlink_ = (term_attrs() & WA_BLINK) != 0;

  const char* codeset = nl_langinfo(CODESET);
  utf8_ = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  BuildGlyphs(utf8_);
  DefineKeySequences();

  // The reset a crash handler writes: attributes off, keypad off, cursor
  // shown, alternate screen left (or, without one, the screen cleared).
  std::string exitAlternate = Capability("rmcup");
  std::string reset = Capability("sgr0") + Capability("op") + Capability("rmkx") + Capability("cnorm");
  reset += exitAlternate.empty() ? Capability("clear") : exitAlternate;
  hasAlternateScreen_ = !exitAlternate.empty();
  resetLength = std::min(reset.size(), sizeof resetText);
  std::memcpy(resetText, reset.data(), resetLength);
  InstallCrashHandlers();

  activeDevice = this;
  active_ = true;
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    std::atexit(RestoreAtExit);
    atExitRegistered = true;
  }

  lines_ = LINES;
  columns_ = COLS;
  tooSmall_ = lines_ < ScreenRows || columns_ < ScreenColumns;
  if (tooSmall_) ShowSmallNotice();
}

TerminalDevice::~TerminalDevice() { Restore(); }

void TerminalDevice::Restore() {
  if (!active_) return;
  active_ = false;
  if (gotHangUp) hungUp_ = true;
  if (!hungUp_) {
    if (!hasAlternateScreen_) {
      // Nothing of the program's screen is left behind in the user's terminal.
      wbkgdset(stdscr, ' ');
      wattrset(stdscr, A_NORMAL);
      werase(stdscr);
      clearok(curscr, TRUE);
      wrefresh(stdscr);
    }
    curs_set(1);
  }
  endwin();
  SCREEN* screen = set_term(nullptr);
  if (screen != nullptr) delscreen(screen);
  if (haveSavedTermios) tcsetattr(STDIN_FILENO, TCSADRAIN, &savedTermios);
  RestoreHandlers();
  resetLength = 0;
  activeDevice = nullptr;
}

void TerminalDevice::DrawCell(const CellScreen& screen, int column, int row) {
  const Cell& cell = screen.At(column, row);
  CellLook look = LookOf(depth_, cell.attr, canBlink_);
  attr_t attrs = glyphAttr[cell.ch];
  if (look.bold) attrs |= WA_BOLD;
  if (look.reverse) attrs |= WA_REVERSE;
  if (look.blink) attrs |= WA_BLINK;
  wchar_t text[2] = {glyphChar[cell.ch], 0};
  cchar_t shown;
  setcchar(&shown, text, attrs, static_cast<short>(look.pair), nullptr);
  mvwadd_wch(stdscr, row - 1, column - 1, &shown);
}

void TerminalDevice::Present(CellScreen& screen) {
  shown_ = &screen;
  if (!active_) return;
  if (screen.Bells() != bellsSounded_) {
    if (screen.Bells() > bellsSounded_) beep();
    bellsSounded_ = screen.Bells();
  }
  if (tooSmall_) return;  // the change marks stay until it is large enough
  if (repaint_) {
    screen.MarkAllChanged();
    repaint_ = false;
  }
  bool update = false;
  if (screen.AnyChanged()) {
    for (int row = 1; row <= ScreenRows; ++row)
      for (int column = 1; column <= ScreenColumns; ++column)
        if (screen.Changed(column, row)) DrawCell(screen, column, row);
    screen.ClearChanges();
    update = true;
  }
  int want = screen.CursorVisible() ? 1 : 0;
  if (want != cursorShown_) {
    curs_set(want);
    cursorShown_ = want;
    update = true;
  }
  if (want) {
    int y = screen.CursorScreenRow() - 1, x = screen.CursorScreenColumn() - 1;
    if (y != getcury(stdscr) || x != getcurx(stdscr)) update = true;
    wmove(stdscr, y, x);
  }
  if (update) wrefresh(stdscr);
}

void TerminalDevice::ShowSmallNotice() {
  wbkgdset(stdscr, ' ');
  wattrset(stdscr, A_NORMAL);
  werase(stdscr);
  std::string first = "Terminal too small:";
  std::string second = "needs 80x25, has " + std::to_string(columns_) + "x" + std::to_string(lines_);
  if (lines_ > 0) mvwaddnstr(stdscr, 0, 0, first.c_str(), columns_);
  if (lines_ > 1) mvwaddnstr(stdscr, 1, 0, second.c_str(), columns_);
  curs_set(0);
  cursorShown_ = 0;
  clearok(curscr, TRUE);
  wrefresh(stdscr);
}

// The terminal's size changed: the whole screen is shown again from the
// cells, or the notice while it is too small. Cells beyond 80x25 stay blank.
void TerminalDevice::Resized() {
  struct winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  lines_ = LINES;
  columns_ = COLS;
  tooSmall_ = lines_ < ScreenRows || columns_ < ScreenColumns;
  if (tooSmall_) {
    ShowSmallNotice();
    return;
  }
  wbkgdset(stdscr, ' ');
  wattrset(stdscr, A_NORMAL);
  werase(stdscr);
  clearok(curscr, TRUE);
  repaint_ = true;
  cursorShown_ = -1;
  if (shown_ != nullptr) Present(*shown_);
}

void TerminalDevice::CheckSignals() {
  if (gotResize) {
    gotResize = 0;
    if (active_) Resized();
  }
  if (gotInterrupt) {
    gotInterrupt = 0;
    breakPressed_ = true;
  }
}

// Takes every key ncurses has into the queue.
void TerminalDevice::ReadInput() {
  if (!active_) return;
  for (;;) {
    wint_t c;
    int got = wget_wch(stdscr, &c);
    if (got == ERR) break;
    if (got == KEY_CODE_YES)
      TakeCode(static_cast<int>(c));
    else
      TakeChar(static_cast<uint32_t>(c));
  }
}

void TerminalDevice::TakeChar(uint32_t c) {
  switch (c) {
    case 0:
      return;  // Ctrl-@ would read as the start of an extended key
    case 3:
      breakPressed_ = true;  // Ctrl-C is the break key, not a key
      return;
    case 27:
      TakeEscape();
      return;
    case 8:
    case 127:
      keys_.push_back(PcKey{8, 0});
      return;
    case 10:
    case 13:
      keys_.push_back(PcKey{13, 0});
      return;
    default:
      break;
  }
  if (c < 0x80) {
    keys_.push_back(PcKey{static_cast<uint8_t>(c), 0});
    return;
  }
  int b = Cp437FromTyped(static_cast<char32_t>(c));  // a letter the code page lacks loses its marks
  if (b >= 0) keys_.push_back(PcKey{static_cast<uint8_t>(b), 0});
}

// ESC has arrived. ESC alone is the ESC key; ESC followed at once by a letter
// is Alt with it, by a digit a function key (1-9 F1-F9, 0 F10), by "[" or "O"
// a sequence that no key matched, which is dropped whole.
void TerminalDevice::TakeEscape() {
  wint_t c;
  int got = wget_wch(stdscr, &c);
  if (got == ERR) {
    keys_.push_back(PcKey{27, 0});
    return;
  }
  if (got == KEY_CODE_YES) {
    KeyMeaning meaning;
    // ESC before a key is Alt with it (Ctrl with Alt has no PC code).
    if (MeaningOfCode(static_cast<int>(c), meaning) && meaning.mod != Dropped && meaning.mod != Control)
      keys_.push_back(PcKey{0, ScanOf[meaning.key][Alted]});
    else if (c == KEY_RESIZE || c == KEY_BACKSPACE || c == KEY_ENTER)
      TakeCode(static_cast<int>(c));
    return;
  }
  uint32_t ch = static_cast<uint32_t>(c);
  if (ch >= 'a' && ch <= 'z') {
    keys_.push_back(PcKey{0, AltLetterScan[ch - 'a']});
  } else if (ch >= 'A' && ch <= 'Z') {
    keys_.push_back(PcKey{0, AltLetterScan[ch - 'A']});
  } else if (ch >= '1' && ch <= '9') {
    keys_.push_back(PcKey{0, ScanOf[KF1 + (ch - '1')][Plain]});
  } else if (ch == '0') {
    keys_.push_back(PcKey{0, ScanOf[KF10][Plain]});
  } else if (ch == '[') {
    // CSI: parameters and intermediates up to a final byte.
    for (;;) {
      if (wget_wch(stdscr, &c) != OK) break;
      if (c >= 0x40 && c <= 0x7E) break;
      if (c < 0x20 || c > 0x3F) break;
    }
  } else if (ch == 'O') {
    wget_wch(stdscr, &c);
  } else if (ch == 27) {
    keys_.push_back(PcKey{27, 0});
    TakeEscape();
  } else if (int scan = AltOtherScan(ch); scan >= 0) {
    keys_.push_back(PcKey{0, static_cast<uint8_t>(scan)});
  } else if (ch < 0x20) {
    keys_.push_back(PcKey{27, 0});
    TakeChar(ch);
  }
  // ESC with any other character: an Alt combination the PC has no code for.
}

void TerminalDevice::TakeCode(int code) {
  if (code == KEY_RESIZE) {
    if (LINES != lines_ || COLS != columns_) Resized();
    return;
  }
  if (code == KEY_BACKSPACE) {
    keys_.push_back(PcKey{8, 0});
    return;
  }
  if (code == KEY_ENTER) {
    keys_.push_back(PcKey{13, 0});
    return;
  }
  if (code == KEY_SUSPEND) {  // Ctrl-Z, where terminfo names it a key
    keys_.push_back(PcKey{26, 0});
    return;
  }
  KeyMeaning meaning;
  if (!MeaningOfCode(code, meaning) || meaning.mod == Dropped) return;
  keys_.push_back(PcKey{0, ScanOf[meaning.key][meaning.mod]});
}

bool TerminalDevice::KeyAvailable() {
  CheckSignals();
  ReadInput();
  return !keys_.empty();
}

PcKey TerminalDevice::TakeKey() {
  if (keys_.empty()) return PcKey{};
  PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

namespace {

// Whether standard input is at its end: still readable after everything was
// read, with nothing to read (a closed terminal, or input that ended).
bool InputAtEnd() {
  pollfd fd = {STDIN_FILENO, POLLIN, 0};
  if (poll(&fd, 1, 0) <= 0) return false;
  if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
  int waiting = 0;
  return ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0;
}

// Ends the program when the terminal hung up or a SIGTERM came.
void EndOnSignal(bool& hungUp) {
  if (gotHangUp) {
    hungUp = true;
    EndProgram(129);
  }
  if (gotTerminate) EndProgram(143);
}

}  // namespace

void TerminalDevice::WaitKeyOrTick() {
  EndOnSignal(hungUp_);
  CheckSignals();
  ReadInput();
  if (!keys_.empty() || breakPressed_) return;

  // Until the next second of the wall clock, and a little past it.
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  int timeout = static_cast<int>((1000000000L - now.tv_nsec + 999999L) / 1000000L) + 5;

  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeRead, POLLIN, 0}};
  int ready = poll(fds, 2, timeout);
  if (ready > 0 && (fds[1].revents & POLLIN)) DrainWakePipe();
  if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLIN)) {
    hungUp_ = true;  // the terminal is gone
    EndProgram(129);
  }
  EndOnSignal(hungUp_);
  CheckSignals();
  ReadInput();
  if (ready > 0 && (fds[0].revents & POLLIN) && keys_.empty() && !breakPressed_ && InputAtEnd()) {
    hungUp_ = true;  // end of input: nothing more will ever come
    EndProgram(129);
  }
}

void TerminalDevice::Sleep(int ms) {
  int64_t deadline = MonotonicMs() + ms;
  for (;;) {
    EndOnSignal(hungUp_);
    CheckSignals();
    int64_t left = deadline - MonotonicMs();
    if (left <= 0) return;
    pollfd fd = {wakeRead, POLLIN, 0};  // keys typed meanwhile stay waiting
    if (poll(&fd, 1, static_cast<int>(left)) > 0) DrainWakePipe();
  }
}

ClockReading TerminalDevice::Now() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  time_t seconds = now.tv_sec;
  struct tm local;
  localtime_r(&seconds, &local);
  return ClockReadingOf(local, static_cast<uint16_t>(now.tv_nsec / 10000000L));
}

bool TerminalDevice::TakeBreak() {
  CheckSignals();
  // A Ctrl-C typed while the program draws is seen at the next write, but
  // the terminal is asked at most every 20 ms.
  int64_t now = MonotonicMs();
  if (active_ && now - lastBreakPoll_ >= 20) {
    lastBreakPoll_ = now;
    pollfd fd = {STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) ReadInput();
  }
  bool pressed = breakPressed_;
  breakPressed_ = false;
  return pressed;
}

void TerminalDevice::DropKeys() {
  ReadInput();
  keys_.clear();
}
