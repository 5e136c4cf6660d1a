// What the benchmarks of the record operations share: the whole program on a
// console without a screen, a record of n authors, the plain copy and sync it
// is measured against, and the heap and resident-size peaks.
//
// MeasureAgainstCopy runs one operation per iteration and sets these counters:
//   copy_ms      one copy and sync of the record as the operation found it
//   ratio        time of the operation / time of the copy, from the same run
//   heap_peak_kb the most heap the operation held at once, above what was held before
//   rss_peak_kb  the peak resident size of the process during the operation
//   record_mb    the record's size
//
// This header replaces the global operator new and delete to count the heap,
// so it belongs in exactly one source file of a benchmark executable.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>

#include "bench/bench_record_file.h"
#include "console/device.h"
#include "numbers/number_forms.h"
#include "operations/function_keys.h"
#include "shell/shell.h"

// --- heap accounting --------------------------------------------------------

namespace bench_heap {
inline std::atomic<int64_t> now{0};
inline std::atomic<int64_t> peak{0};

inline void* Counted(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  int64_t held = now += static_cast<int64_t>(malloc_usable_size(p));
  int64_t most = peak.load();
  while (held > most && !peak.compare_exchange_weak(most, held)) {
  }
  return p;
}

inline void Uncounted(void* p) {
  if (p == nullptr) return;
  now -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace bench_heap

void* operator new(size_t size) { return bench_heap::Counted(size); }
void* operator new[](size_t size) { return bench_heap::Counted(size); }
void operator delete(void* p) noexcept { bench_heap::Uncounted(p); }
void operator delete[](void* p) noexcept { bench_heap::Uncounted(p); }
void operator delete(void* p, size_t) noexcept { bench_heap::Uncounted(p); }
void operator delete[](void* p, size_t) noexcept { bench_heap::Uncounted(p); }

namespace bench_records {

namespace fs = std::filesystem;

// The record every benchmark works on, in the records directory.
inline constexpr const char* RecordName = "DISKY/R";

// --- a console without a screen ------------------------------------------

struct KeysUsedUp {};

class BenchConsole : public ConsoleDevice {
 public:
  std::deque<PcKey> keys;
  void Present(CellScreen&) override {}
  bool KeyAvailable() override { return !keys.empty(); }
  PcKey TakeKey() override {
    PcKey k = keys.front();
    keys.pop_front();
    return k;
  }
  void WaitKeyOrTick() override {
    if (keys.empty()) throw KeysUsedUp{};
  }
  void Sleep(int) override {}
  ClockReading Now() override { return ClockReading{9, 5, 3, 0, 2025, 3, 5, 3}; }
  bool TakeBreak() override { return false; }
  void DropKeys() override { keys.clear(); }
};

// The keys the benchmarks press.
inline constexpr PcKey Enter{13, 0};
inline constexpr PcKey F3{0, 0x3D};
inline constexpr PcKey F4{0, 0x3E};
inline constexpr PcKey F7{0, 0x41};
inline constexpr PcKey F10{0, 0x44};
inline constexpr PcKey Digit(char c) { return PcKey{static_cast<uint8_t>(c), 0}; }

// The whole program from its start, with these keys; its exit code.
inline int RunWithKeys(std::initializer_list<PcKey> keys) {
  BenchConsole console;
  console.keys = keys;
  return RunProgram(console, StandardFunctionKeys()).code;
}

// --- files -------------------------------------------------------------------

// The benchmarks' record of n authors (bench_record_file.h).
inline void MakeRecord(const std::string& path, int64_t n) {
  if (!WriteBenchRecord(path, n)) std::abort();
}

// Copies the file and syncs the copy, as a safe rewrite must at the least.
inline void CopyAndSync(const char* from, const char* to) {
  int in = open(from, O_RDONLY | O_CLOEXEC);
  int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) std::abort();
  static char buffer[64 * 1024];
  for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;)
    if (write(out, buffer, static_cast<size_t>(n)) != n) std::abort();
  if (fsync(out) != 0) std::abort();
  close(out);
  close(in);
}

// --- measuring -----------------------------------------------------------------

// The peak resident size since the last reset, in KiB.
inline int64_t PeakRssKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
  return -1;
}

inline void ResetPeakRss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

inline double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// A fresh working directory with DISKY/ holding a record of n authors, made
// the current directory for the benchmark's life and removed after it.
class BenchDirectory {
 public:
  explicit BenchDirectory(int64_t authors)
      : previous_(fs::current_path()), dir_(fs::temp_directory_path() / ("tvk-bench-" + std::to_string(getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "DISKY");
    fs::current_path(dir_);
    MakeRecord(RecordName, authors);
  }
  ~BenchDirectory() {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  BenchDirectory(const BenchDirectory&) = delete;
  BenchDirectory& operator=(const BenchDirectory&) = delete;

 private:
  fs::path previous_, dir_;
};

// Per iteration: `prepare` (not timed), then one copy and sync of the record
// as it stands (the baseline), then `operation` (the program run, which gives
// its exit code; timed as the iteration's manual time).
inline void MeasureAgainstCopy(benchmark::State& state, const std::function<void()>& prepare,
                               const std::function<int()>& operation) {
  const auto recordBytes = static_cast<double>(fs::file_size(RecordName));
  double operationSeconds = 0, copySeconds = 0;
  int64_t heapPeakKb = 0, rssPeakKb = 0;
  for (auto _ : state) {
    prepare();
    auto start = std::chrono::steady_clock::now();
    CopyAndSync(RecordName, "copy");
    copySeconds += Seconds(start);
    fs::remove("copy");

    const int64_t before = bench_heap::now.load();
    bench_heap::peak = before;
    ResetPeakRss();
    start = std::chrono::steady_clock::now();
    if (operation() != 0) {
      state.SkipWithError("the program did not end with exit code 0");
      return;
    }
    const double seconds = Seconds(start);
    heapPeakKb = std::max(heapPeakKb, (bench_heap::peak.load() - before) / 1024);
    rssPeakKb = std::max(rssPeakKb, PeakRssKb());
    state.SetIterationTime(seconds);
    operationSeconds += seconds;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["copy_ms"] = copySeconds / n * 1000;
  state.counters["ratio"] = operationSeconds / copySeconds;
  state.counters["heap_peak_kb"] = static_cast<double>(heapPeakKb);
  state.counters["rss_peak_kb"] = static_cast<double>(rssPeakKb);
  state.counters["record_mb"] = recordBytes / 1e6;
}

}  // namespace bench_records
