/*
 * Signals are turned into flags that ordinary code polls, with a pipe to wake a poll already under
 * way. StartSignalWatch must come first, since it makes the pipe and saves the handlers that
 * StopSignalWatch puts back. ArmCrashReset prepares text and modes in static storage, so the crash
 * handler has nothing to build or allocate.
 */
#include "console/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace {

// Set in the handler and read outside it, hence volatile sig_atomic_t.
volatile sig_atomic_t gotInterrupt = 0, gotTerminate = 0, gotHangUp = 0, gotResize = 0;
int wakeRead = -1, wakeWrite = -1;

// What a crash handler writes to put the terminal right, prepared beforehand.
char resetText[512];
size_t resetLength = 0;
termios resetModes;
bool haveResetModes = false;

constexpr int ControlSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
// Entry i belongs to ControlSignals[i]; StopSignalWatch relies on the same order.
struct sigaction oldControl[std::size(ControlSignals)];
struct sigaction oldCrash[std::size(CrashSignals)];
bool crashArmed = false;

void OnControlSignal(int sig) {
  // The handler may interrupt code that is about to look at errno, so write must not change it.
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
  // The flag is set before this byte goes out, so whoever the pipe wakes finds it.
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
  if (haveResetModes) tcsetattr(STDIN_FILENO, TCSANOW, &resetModes);
  raise(sig);
}

}  // namespace

void StartSignalWatch() {
  // The pipe outlives StopSignalWatch and is used again by a later watch.
  if (wakeRead < 0) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error(std::string("cannot create a pipe: ") + std::strerror(errno));
    for (int fd : fds) {
      // Non-blocking on both ends: a full pipe cannot stall the handler, and draining stops once
      // the pipe is empty.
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
  DrainSignalWake();

  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnControlSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a wait is cut short by the signal
  for (size_t i = 0; i < std::size(ControlSignals); ++i) sigaction(ControlSignals[i], &sa, &oldControl[i]);
}

void ArmCrashReset(const std::string& reset, const termios& modes) {
  // A 600-byte reset is cut to 512; no terminator is needed because the handler writes by length.
  resetLength = std::min(reset.size(), sizeof resetText);
  std::memcpy(resetText, reset.data(), resetLength);
  resetModes = modes;
  haveResetModes = true;

  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnCrashSignal;
  sigemptyset(&sa.sa_mask);
  // SA_NODEFER leaves the signal unblocked in its handler, so raise takes effect there at once.
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (size_t i = 0; i < std::size(CrashSignals); ++i) sigaction(CrashSignals[i], &sa, &oldCrash[i]);
  crashArmed = true;
}

void StopSignalWatch() {
  if (crashArmed)
    for (size_t i = 0; i < std::size(CrashSignals); ++i) sigaction(CrashSignals[i], &oldCrash[i], nullptr);
  crashArmed = false;
  for (size_t i = 0; i < std::size(ControlSignals); ++i) sigaction(ControlSignals[i], &oldControl[i], nullptr);
  resetLength = 0;
}

int SignalWakeFd() { return wakeRead; }

void DrainSignalWake() {
  char buffer[64];
  // With 70 bytes waiting, the reads give 64 and 6, and a third fails and ends the loop.
  while (read(wakeRead, buffer, sizeof buffer) > 0) {
  }
}

bool TakeInterruptSignal() {
  if (!gotInterrupt) return false;
  // Several interrupts before this call count as one.
  gotInterrupt = 0;
  return true;
}

bool TakeResizeSignal() {
  if (!gotResize) return false;
  gotResize = 0;
  return true;
}

bool TerminateSignalSeen() { return gotTerminate != 0; }

bool HangUpSignalSeen() { return gotHangUp != 0; }
