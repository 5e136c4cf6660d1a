// The terminal device over ncursesw, which draws the screen. Keys do not go
// through ncurses' input: the device reads the terminal's bytes itself and
// hands them to the key decoder, with the terminal's own key sequences that
// ncurses read from terminfo.
#define NCURSES_WIDECHAR 1
#include "console/terminal.h"

#include <curses.h>
#include <errno.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/ending.h"
#include "console/glyphs.h"
#include "console/signals.h"
#include "console/terminal_keys.h"
#include "console/terminal_type.h"

namespace {

// The terminal's modes before the device took it.
termios savedTermios;
bool haveSavedTermios = false;

TerminalDevice* activeDevice = nullptr;

void RestoreAtExit() {
  if (activeDevice != nullptr) activeDevice->Restore();
}

int64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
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

// The characters of a single-byte locale's bytes; a byte the locale does not
// know stands for the character of the same number.
std::array<char32_t, 256> LocaleBytes() {
  std::array<char32_t, 256> characters{};
  for (int i = 0; i < 256; ++i) {
    char byte = static_cast<char>(i);
    wchar_t wide = 0;
    std::mbstate_t state{};
    size_t got = std::mbrtowc(&wide, &byte, 1, &state);
    characters[i] = got == 1 ? static_cast<char32_t>(wide) : static_cast<char32_t>(i);
  }
  return characters;
}

// What each code page 437 byte is drawn as: a wide character, and the
// attribute it needs (the alternate character set for line drawing).
wchar_t glyphChar[256];
attr_t glyphAttr[256];

void BuildGlyphs(bool utf8) {
  for (int i = 0; i < 256; ++i) {
    Glyph glyph = GlyphOf(static_cast<uint8_t>(i), utf8, LocaleEncodes);
    glyphChar[i] = static_cast<wchar_t>(glyph.ch);
    glyphAttr[i] = 0;
    if (glyph.lineLetter == 0) continue;
    wchar_t text[CCHARW_MAX + 1] = {};
    attr_t attrs = 0;
    short pair = 0;
    if (getcchar(NCURSES_WACS(glyph.lineLetter), text, &attrs, &pair, nullptr) != ERR && text[0] != 0) {
      glyphChar[i] = text[0];
      glyphAttr[i] = attrs & A_ALTCHARSET;
    }
  }
}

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
  if (HangUpSignalSeen()) {
    hungUp = true;
    EndProgram(129);
  }
  if (TerminateSignalSeen()) EndProgram(143);
}

}  // namespace

TerminalDevice::TerminalDevice() {
  if (activeDevice != nullptr) throw std::runtime_error("the terminal is already in use");
  if (tcgetattr(STDIN_FILENO, &savedTermios) != 0) throw std::runtime_error("standard input is not a terminal");
  haveSavedTermios = true;

  const char* term = std::getenv("TERM");
  if (std::string why = TerminalTypeUnfit(term); !why.empty())
    throw std::runtime_error(std::string("the terminal type \"") + (term ? term : "") +
                             "\" cannot show the screen: " + why + "; set TERM to the type of this terminal");

  // Installed before ncurses starts, so that it keeps its own handlers off
  // them: ours only set a flag and wake the wait.
  StartSignalWatch();

  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    StopSignalWatch();
    throw std::runtime_error(std::string("cannot use the terminal type \"") + (term ? term : "") +
                             "\"; set TERM to the type of this terminal");
  }
  set_term(screen);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);  // the keypad's transmit mode, which terminfo's key sequences assume
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);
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
  decoder_ = KeyDecoder(TerminalKeySequences());
  if (!utf8_) decoder_.UseSingleByteText(LocaleBytes());

  // The reset a crash handler writes: attributes off, keypad off, cursor
  // shown, alternate screen left (or, without one, the screen cleared).
  std::string exitAlternate = Capability("rmcup");
  std::string reset = Capability("sgr0") + Capability("op") + Capability("rmkx") + Capability("cnorm");
  reset += exitAlternate.empty() ? Capability("clear") : exitAlternate;
  hasAlternateScreen_ = !exitAlternate.empty();
  ArmCrashReset(reset, savedTermios);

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
  if (HangUpSignalSeen()) hungUp_ = true;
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
  StopSignalWatch();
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
  // What was typed behind the notice is dropped before the screen is back.
  if (tooSmall_) ReadInput();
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
  if (TakeResizeSignal() && active_) Resized();
  if (TakeInterruptSignal()) breakPressed_ = true;
}

// Reads every byte the terminal has sent into the decoder. A sequence begun
// is waited for (up to the decoder's wait for each next byte) so that it
// comes out whole, and a lone ESC comes out as the Esc key.
void TerminalDevice::ReadInput() {
  if (!active_) return;
  char buffer[256];
  for (;;) {
    int wait = 0;
    if (decoder_.Holding()) {
      int64_t left = lastByteAt_ + KeyDecoder::EscapeWaitMs - MonotonicMs();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    pollfd fd = {STDIN_FILENO, POLLIN, 0};
    int ready = poll(&fd, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0 && (fd.revents & POLLIN)) {
      ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
      if (got > 0) {
        int64_t now = MonotonicMs();
        decoder_.Take(std::string_view(buffer, static_cast<size_t>(got)), now - lastByteAt_);
        lastByteAt_ = now;
        continue;
      }
    }
    if (decoder_.Holding()) decoder_.Expire();
    break;
  }
  TakeDecoded();
}

// The decoded keys into the queue; behind the "too small" notice they are
// dropped, as nobody sees what they would do. The break key always counts.
void TerminalDevice::TakeDecoded() {
  for (const KeyEvent& event : decoder_.TakeEvents()) {
    if (event.isBreak)
      breakPressed_ = true;
    else if (!tooSmall_)
      keys_.push_back(event.key);
  }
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

void TerminalDevice::WaitKeyOrTick() {
  EndOnSignal(hungUp_);
  CheckSignals();
  ReadInput();
  if (!keys_.empty() || breakPressed_) return;

  // Until the next second of the wall clock, and a little past it.
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  int timeout = static_cast<int>((1000000000L - now.tv_nsec + 999999L) / 1000000L) + 5;

  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
  int ready = poll(fds, 2, timeout);
  if (ready > 0 && (fds[1].revents & POLLIN)) DrainSignalWake();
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
    pollfd fd = {SignalWakeFd(), POLLIN, 0};  // keys typed meanwhile stay waiting
    if (poll(&fd, 1, static_cast<int>(left)) > 0) DrainSignalWake();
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
