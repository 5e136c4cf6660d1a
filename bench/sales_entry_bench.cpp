// A sale (F4, 1 piece) on records of 10, 10,000 and 1,000,000 authors, run
// through the whole program on a console without a screen, against copying the
// same file and syncing the copy (the least a safe rewrite must do).
//
// Counters per size:
//   copy_ms      one copy and sync of the record
//   ratio        time of the sale / time of the copy, from the same run
//   heap_peak_kb the most heap the sale held at once, above what was held before
//   rss_peak_kb  the peak resident size of the process during the sale
//   record_mb    the record's size
// The heap and resident peaks stay the same whatever the record's size: the
// record is streamed through fixed buffers, never held whole.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "console/device.h"
#include "records/number_forms.h"
#include "shell/shell.h"

// --- heap accounting --------------------------------------------------------

namespace {
std::atomic<int64_t> heapNow{0};
std::atomic<int64_t> heapPeak{0};

void* Counted(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  int64_t now = heapNow += static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = heapPeak.load();
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void Uncounted(void* p) {
  if (p == nullptr) return;
  heapNow -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(size_t size) { return Counted(size); }
void* operator new[](size_t size) { return Counted(size); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t) noexcept { Uncounted(p); }

namespace {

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

// F4, ENTER on the only record, 1 piece, then the quit dialog.
int SellOnePiece() {
  BenchConsole console;
  console.keys = {{0, 0x3E}, {13, 0}, {'1', 0}, {13, 0}, {0, 0x44}, {13, 0}};
  return RunProgram(console).code;
}

// A record of n authors in the forms a sale writes, so its size stays put.
void MakeRecord(const std::string& path, int64_t n) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs("Velky projekt\r\n150\r\n0\r\n", f);
  for (int64_t i = 0; i < n; ++i) {
    std::string block = "\r\nAutor cislo " + std::to_string(i) + "\r\n" + ExponentForm(static_cast<long double>(i % 50)) +
                        "\r\n" + ExponentForm(static_cast<long double>(i * 13 % 100000)) + "\r\n";
    std::fputs(block.c_str(), f);
  }
  std::fclose(f);
}

// Copies the file and syncs the copy, as the rewrite must at the least.
void CopyAndSync(const char* from, const char* to) {
  int in = open(from, O_RDONLY | O_CLOEXEC);
  int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  static char buffer[64 * 1024];
  for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;)
    if (write(out, buffer, static_cast<size_t>(n)) != n) std::abort();
  if (fsync(out) != 0) std::abort();
  close(out);
  close(in);
}

// The peak resident size since the last reset, in KiB.
int64_t PeakRssKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
  return -1;
}

void ResetPeakRss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_SalesEntry(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path previous = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("tvk-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "DISKY");
  fs::current_path(dir);
  MakeRecord("DISKY/R", state.range(0));
  const auto recordBytes = static_cast<double>(fs::file_size("DISKY/R"));

  double saleSeconds = 0, copySeconds = 0;
  int64_t heapPeakKb = 0, rssPeakKb = 0;
  for (auto _ : state) {
    const int64_t before = heapNow.load();
    heapPeak = before;
    ResetPeakRss();
    auto start = std::chrono::steady_clock::now();
    if (SellOnePiece() != 0) {
      state.SkipWithError("the sale did not end well");
      break;
    }
    const double sale = Seconds(start);
    heapPeakKb = std::max(heapPeakKb, (heapPeak.load() - before) / 1024);
    rssPeakKb = std::max(rssPeakKb, PeakRssKb());
    state.SetIterationTime(sale);
    saleSeconds += sale;

    start = std::chrono::steady_clock::now();
    CopyAndSync("DISKY/R", "copy");
    copySeconds += Seconds(start);
    fs::remove("copy");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["copy_ms"] = copySeconds / n * 1000;
  state.counters["ratio"] = saleSeconds / copySeconds;
  state.counters["heap_peak_kb"] = static_cast<double>(heapPeakKb);
  state.counters["rss_peak_kb"] = static_cast<double>(rssPeakKb);
  state.counters["record_mb"] = recordBytes / 1e6;
  fs::current_path(previous);
  fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_SalesEntry)->Arg(10)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesEntry)->Arg(10000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesEntry)->Arg(1000000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
