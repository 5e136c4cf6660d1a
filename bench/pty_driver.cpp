// The record operations on the real program in a pseudo-terminal (80x25),
// each against what the disk itself needs for the bytes it must move,
// measured in the same run:
//
//   pty_driver PROGRAM [AUTHORS...]      (default 10 10000 100000 1000000)
//
// For every record size and operation it runs the program once per iteration
// in a fresh pseudo-terminal, in a working directory under $TMPDIR (default
// /tmp) with DISKY/R of that many authors, and types as a user would:
//
//   view    F3, ENTER on R                      ... the view waits for a key
//   sale    F4, ENTER on R, "1", ENTER          ... the main screen again
//   payout  F3, ENTER on R, F7                  ... the view drawn anew
//
// then leaves with ENTER (view and payout), F10 and ENTER (exit code 0 is
// required). The time of an operation runs from the first file event in the
// working directory after its last key (inotify: the record opened, or the
// lock taken) to the first screen output after that event: the frame the
// program shows when it waits for the next key. Between the two the program
// shows nothing (the screen goes out only when it waits or pauses), and what
// it showed before, such as the chosen name during its pause, has been read
// before the event arrives. Each key before waits for the screen's answer and
// 100 ms of quiet.
//
// The baseline, timed right after each run: copy the record as the operation
// found it and fsync the copy; and for every other file the operation left
// changed (print.txt, an archive, a journal), write and fsync as many bytes
// as it left there (the growth of a file it appended to, the whole of one it
// wrote anew). The ratio is the median operation time over the median
// baseline. A second baseline adds what putting the copy in the record's
// place costs the disk: the copy renamed over a file of the record's name
// and the directory synced; its ratio is the operation's time over it. The
// peak resident size is the program's (wait4), in KiB.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_record_file.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "pty_driver: %s\n", what.c_str());
  std::exit(2);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// --- files ---------------------------------------------------------------------

// The benchmarks' record of n authors (bench_record_file.h).
void MakeRecord(const fs::path& path, int64_t n) {
  if (!WriteBenchRecord(path.string(), n)) Die("cannot write " + path.string());
}

// Copies a file in 64 KiB blocks and syncs the copy.
void CopyAndSync(const fs::path& from, const fs::path& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) Die("cannot copy " + from.string());
  static char buffer[64 * 1024];
  for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;)
    if (write(out, buffer, static_cast<size_t>(n)) != n) Die("cannot write " + to.string());
  if (fsync(out) != 0) Die("cannot sync " + to.string());
  close(out);
  close(in);
}

// Writes n bytes to a new file and syncs it.
void WriteAndSync(const fs::path& to, uint64_t n) {
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) Die("cannot create " + to.string());
  static char buffer[64 * 1024];
  std::memset(buffer, 'x', sizeof buffer);
  while (n > 0) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(n, sizeof buffer));
    if (write(out, buffer, chunk) != static_cast<ssize_t>(chunk)) Die("cannot write " + to.string());
    n -= chunk;
  }
  if (fsync(out) != 0) Die("cannot sync " + to.string());
  close(out);
}

// A 64-bit FNV-1a digest of a file's first `size` bytes.
uint64_t Digest(const fs::path& path, uint64_t size) {
  int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return 0;
  uint64_t h = 1469598103934665603ull;
  static char buffer[64 * 1024];
  while (size > 0) {
    ssize_t n = read(in, buffer, static_cast<size_t>(std::min<uint64_t>(size, sizeof buffer)));
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) h = (h ^ static_cast<uint8_t>(buffer[i])) * 1099511628211ull;
    size -= static_cast<uint64_t>(n);
  }
  close(in);
  return h;
}

struct FileState {
  uint64_t size = 0;
  uint64_t digest = 0;
};

// Every ordinary file under the working directory but the record, the lock
// and the TempFile, by its path.
std::map<fs::path, FileState> Snapshot(const fs::path& work) {
  std::map<fs::path, FileState> files;
  for (const auto& entry : fs::recursive_directory_iterator(work)) {
    if (!entry.is_regular_file()) continue;
    const fs::path rel = fs::relative(entry.path(), work);
    if (rel == "DISKY/R" || rel == "DISKY/.tvkplaty.lock" || rel == "DISKY/tvkplaty.tmp") continue;
    const uint64_t size = entry.file_size();
    files[rel] = FileState{size, Digest(entry.path(), size)};
  }
  return files;
}

// The bytes the operation left in each file other than the record: the growth
// of a file whose old bytes are still its beginning, the whole of any other
// file that changed or is new.
std::vector<uint64_t> BytesLeft(const fs::path& work, const std::map<fs::path, FileState>& before) {
  std::vector<uint64_t> left;
  for (const auto& [rel, now] : Snapshot(work)) {
    auto old = before.find(rel);
    if (old == before.end()) {
      left.push_back(now.size);
      continue;
    }
    if (now.size == old->second.size && now.digest == old->second.digest) continue;
    const bool appended = now.size >= old->second.size && old->second.size > 0 &&
                          Digest(work / rel, old->second.size) == old->second.digest;
    left.push_back(appended ? now.size - old->second.size : now.size);
  }
  return left;
}

// --- the program in a pseudo-terminal ---------------------------------------------

class Session {
 public:
  Session(const std::string& program, const fs::path& work) : work_(work) {
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) Die("inotify_init1 failed");
    const uint32_t mask = IN_OPEN | IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_CLOSE_WRITE;
    for (const auto& entry : fs::recursive_directory_iterator(work))
      if (entry.is_directory()) (void)inotify_add_watch(inotify_, entry.path().c_str(), mask);
    (void)inotify_add_watch(inotify_, work.c_str(), mask);

    struct winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) Die("forkpty failed");
    if (pid_ == 0) {
      if (chdir(work.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      setenv("TZ", "UTC", 1);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    (void)fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~Session() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(inotify_);
  }

  void Send(std::string_view keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) Die("cannot type");
  }

  // Waits until the screen output holds `text` (counted from the start).
  void WaitForText(std::string_view text) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (output_.find(text) == std::string::npos) {
      if (Clock::now() > deadline) Die("the program never showed \"" + std::string(text) + "\"");
      Pump(100);
    }
  }

  // Waits for the screen's answer to a key and then 100 ms without output.
  void WaitForAnswer() {
    const size_t had = output_.size();
    const auto deadline = Clock::now() + std::chrono::seconds(600);
    while (output_.size() == had) {
      if (Clock::now() > deadline) Die("the program did not answer");
      Pump(1000);
    }
    WaitForQuiet();
  }
  void WaitForQuiet() {
    for (size_t seen = 0; seen != output_.size();) {
      seen = output_.size();
      Pump(100);
    }
  }

  // Types the operation's last key and gives the time from the first file
  // event after it to the first screen output after that event.
  double TimeOperation(std::string_view key) {
    DropEvents();
    Send(key);
    std::optional<Clock::time_point> start;
    const auto deadline = Clock::now() + std::chrono::seconds(600);
    for (;;) {
      if (Clock::now() > deadline) Die("the operation did not end");
      pollfd fds[2] = {{inotify_, POLLIN, 0}, {master_, POLLIN, 0}};
      if (poll(fds, 2, 1000) < 0 && errno != EINTR) Die("poll failed");
      // The events first: output read in the same wake came after them, since
      // the program shows nothing between its first file call and the frame
      // it shows when it waits again (what came before, such as the echo of a
      // sale's count, is read before the event arrives).
      if (!start && FileEvent()) start = Clock::now();
      const size_t had = output_.size();
      ReadOutput();
      if (start && output_.size() > had) {
        if (std::getenv("PTY_DEBUG")) {
          std::string shown;
          for (char c : output_.substr(had, 200)) shown += (c == 27 ? '~' : c);
          std::fprintf(stderr, "after start: %zu bytes: %s\n", output_.size() - had, shown.c_str());
        }
        return Ms(Clock::now() - *start);
      }
    }
  }

  // Waits for the end; the exit code and the peak resident size in KiB.
  std::pair<int, long> Finish() {
    int status = 0;
    rusage usage{};
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    for (;;) {
      pid_t r = wait4(pid_, &status, WNOHANG, &usage);
      if (r == pid_) break;
      if (Clock::now() > deadline) Die("the program did not end");
      Pump(50);
    }
    reaped_ = true;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), usage.ru_maxrss};
  }

 private:
  // Reads what the program has written to the terminal.
  void ReadOutput() {
    char buffer[65536];
    for (;;) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      output_.append(buffer, static_cast<size_t>(n));
    }
  }
  void Pump(int ms) {
    pollfd fd{master_, POLLIN, 0};
    (void)poll(&fd, 1, ms);
    ReadOutput();
  }
  // Whether a file (not a directory) event has come.
  bool FileEvent() {
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    for (;;) {
      ssize_t n = read(inotify_, buffer, sizeof buffer);
      if (n <= 0) return any;
      for (ssize_t at = 0; at < n;) {
        auto* e = reinterpret_cast<inotify_event*>(buffer + at);
        if ((e->mask & IN_ISDIR) == 0 && e->len > 0) {
          any = true;
          if (std::getenv("PTY_DEBUG")) std::fprintf(stderr, "event %x %s\n", e->mask, e->name);
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }
  void DropEvents() { (void)FileEvent(); }

  fs::path work_;
  int inotify_ = -1;
  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string output_;
};

constexpr std::string_view F3 = "\x1bOR", F4 = "\x1bOS", F7 = "\x1b[18~", F10 = "\x1b[21~", Enter = "\r";

enum class Operation { View, Sale, Payout };
const char* NameOf(Operation op) { return op == Operation::View ? "view" : op == Operation::Sale ? "sale" : "payout"; }

struct RunResult {
  double operationMs = 0;
  double baselineMs = 0;
  double placedMs = 0;  // the baseline with the copy renamed into place and its directory synced
  long rssKb = 0;
};

// One run of the program with one operation, and its baseline after it.
RunResult RunOnce(const std::string& program, const fs::path& work, const fs::path& pristine, Operation op) {
  CopyAndSync(pristine, work / "DISKY/R");  // every run starts from the same record
  const auto before = Snapshot(work);
  RunResult result;
  {
    Session s(program, work);
    s.WaitForText("Konec");
    s.WaitForQuiet();
    switch (op) {
      // ENTER on the chooser shows the name for a second and opens the
      // record once as a test: the view starts at that opening.
      case Operation::View:
        s.Send(F3);
        s.WaitForAnswer();
        result.operationMs = s.TimeOperation(Enter);
        s.WaitForQuiet();
        s.Send(Enter);
        break;
      case Operation::Sale:
        s.Send(F4);
        s.WaitForAnswer();
        (void)s.TimeOperation(Enter);  // until the count's box waits
        s.WaitForQuiet();
        s.Send("1");
        s.WaitForAnswer();
        // The count is echoed and stays a third of a second; the rewrite
        // starts after that with the lock.
        result.operationMs = s.TimeOperation(Enter);
        break;
      case Operation::Payout:
        s.Send(F3);
        s.WaitForAnswer();
        (void)s.TimeOperation(Enter);  // until the view waits
        s.WaitForQuiet();
        result.operationMs = s.TimeOperation(F7);
        s.WaitForQuiet();
        s.Send(Enter);
        break;
    }
    s.WaitForAnswer();
    s.Send(F10);
    s.WaitForAnswer();
    s.Send(Enter);
    auto [code, rss] = s.Finish();
    if (code != 0) Die(std::string(NameOf(op)) + ": the program ended with exit code " + std::to_string(code));
    result.rssKb = rss;
  }
  const std::vector<uint64_t> left = op == Operation::View ? std::vector<uint64_t>{} : BytesLeft(work, before);

  const fs::path scratch = work.parent_path() / "baseline";
  CopyAndSync(pristine, scratch / "record");  // the file the copy replaces
  const auto start = Clock::now();
  CopyAndSync(pristine, scratch / "copy");
  for (size_t i = 0; i < left.size(); ++i) WriteAndSync(scratch / ("left" + std::to_string(i)), left[i]);
  result.baselineMs = Ms(Clock::now() - start);
  const auto placing = Clock::now();
  if (rename((scratch / "copy").c_str(), (scratch / "record").c_str()) != 0) Die("cannot rename the copy");
  const int dir = open(scratch.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || fsync(dir) != 0) Die("cannot sync " + scratch.string());
  close(dir);
  result.placedMs = result.baselineMs + Ms(Clock::now() - placing);
  for (const auto& entry : fs::directory_iterator(scratch)) fs::remove(entry.path());
  return result;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int IterationsFor(int64_t authors) {
  if (authors <= 10) return 15;
  if (authors <= 10000) return 9;
  if (authors <= 100000) return 5;
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pty_driver PROGRAM [AUTHORS...]\n");
    return 2;
  }
  const std::string program = fs::absolute(argv[1]).string();
  std::vector<int64_t> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoll(argv[i]));
  if (sizes.empty()) sizes = {10, 10000, 100000, 1000000};

  const char* tmp = std::getenv("TMPDIR");
  const fs::path root = fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / ("tvk-pty-bench-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "baseline");

  std::printf(
      "| Operation | Authors | Record MB | Time ms | Disk's own time ms | Ratio | With the rename ms | Ratio to it | "
      "Resident peak KiB |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (int64_t authors : sizes) {
    const fs::path pristine = root / "R.pristine";
    MakeRecord(pristine, authors);
    const double mb = static_cast<double>(fs::file_size(pristine)) / 1e6;
    for (Operation op : {Operation::View, Operation::Sale, Operation::Payout}) {
      const fs::path work = root / "work";
      fs::remove_all(work);
      fs::create_directories(work / "DISKY");
      std::vector<double> times, baselines, placed;
      long rss = 0;
      for (int i = 0; i < IterationsFor(authors); ++i) {
        RunResult r = RunOnce(program, work, pristine, op);
        times.push_back(r.operationMs);
        baselines.push_back(r.baselineMs);
        placed.push_back(r.placedMs);
        rss = std::max(rss, r.rssKb);
      }
      const double t = Median(times), b = Median(baselines), p = Median(placed);
      std::printf("| %s | %lld | %.3f | %.2f | %.2f | %.2f | %.2f | %.2f | %ld |\n", NameOf(op),
                  static_cast<long long>(authors), mb, t, b, t / b, p, t / p, rss);
      std::fflush(stdout);
    }
  }
  fs::remove_all(root);
  return 0;
}
