// tvkplaty import of a report of 10,000 rows over 1,000 records of 5
// authors each (10 rows a record, in an order that goes round the records),
// against reading and writing those records once with their syncs: each
// record read, its bytes written to a new file that is synced and renamed
// over it, the directory synced once at the end (the least any change of
// all of them that keeps every record whole must do on the disk).
//
// Each iteration starts from the same records and an empty journal (made
// while the clock is stopped); the import is the real program started as a
// process, its output to /dev/null; the baseline runs in the same
// iteration. Counters: baseline_ms, ratio (the import's time / the
// baseline's, from the same iterations).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifndef TVK_PROGRAM
#error "TVK_PROGRAM must name the tvkplaty binary"
#endif

namespace {

constexpr int RecordCount = 1000;
constexpr int AuthorsPerRecord = 5;
constexpr int RowCount = 10000;

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string Name(int r) {
  char name[16];
  std::snprintf(name, sizeof name, "R%04d", r);
  return name;
}

// The seed: DISKY/ with the records, and the report beside it.
struct Seed {
  std::string directory;
  Seed() {
    char pattern[] = "/tmp/tvk-import-bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    directory = pattern;
    std::filesystem::create_directories(directory + "/seed/DISKY");
    const char* shares[AuthorsPerRecord] = {" 2.00000000000000E+0001", " 3.33329999999842E+0001",
                                            " 1.66670000000158E+0001", " 2.50000000000000E+0001",
                                            " 5.00000000000000E+0000"};
    for (int r = 0; r < RecordCount; ++r) {
      std::string text = "Product " + std::to_string(r) + "\r\n" + std::to_string(100 + r % 400) + "\r\n" +
                         std::to_string(r % 977) + "\r\n";
      for (int a = 0; a < AuthorsPerRecord; ++a)
        text += "\r\nAuthor " + std::to_string(a) + "\r\n" + shares[a] + "\r\n 1.00000000000000E+0002\r\n";
      FILE* f = std::fopen((directory + "/seed/DISKY/" + Name(r)).c_str(), "wb");
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    std::string report = "record;pieces;ref\r\n";
    for (int i = 0; i < RowCount; ++i)
      report += Name(i % RecordCount) + ";" + std::to_string(1 + i % 7) + ";INV-" + std::to_string(i) + "\r\n";
    FILE* f = std::fopen((directory + "/report.csv").c_str(), "wb");
    std::fwrite(report.data(), 1, report.size(), f);
    std::fclose(f);
  }
  ~Seed() { std::filesystem::remove_all(directory); }
  // A fresh working directory, synced, so that the runs find nothing of it
  // still to be written.
  std::string Fresh() const {
    const std::string work = directory + "/work";
    std::filesystem::remove_all(work);
    std::filesystem::copy(directory + "/seed", work, std::filesystem::copy_options::recursive);
    ::sync();
    return work;
  }
};

void Import(const std::string& work, const std::string& report) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(work.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(TVK_PROGRAM, TVK_PROGRAM, "import", report.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "tvkplaty import failed\n");
    std::abort();
  }
}

// Every record read and written once, with its sync, renamed over itself.
void Baseline(const std::string& work) {
  std::string bytes(64 * 1024, '\0');
  for (int r = 0; r < RecordCount; ++r) {
    const std::string path = work + "/DISKY/" + Name(r), temp = work + "/DISKY/tvkplaty.tmp";
    const int in = open(path.c_str(), O_RDONLY), out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const ssize_t n = read(in, bytes.data(), bytes.size());
    if (n <= 0 || write(out, bytes.data(), static_cast<size_t>(n)) != n || fsync(out) != 0) std::abort();
    close(in);
    close(out);
    if (rename(temp.c_str(), path.c_str()) != 0) std::abort();
  }
  const int dir = open((work + "/DISKY").c_str(), O_RDONLY | O_DIRECTORY);
  if (fsync(dir) != 0) std::abort();
  close(dir);
}

void BM_Import(benchmark::State& state) {
  static const Seed seed;
  double importMs = 0, baselineMs = 0;
  for (auto _ : state) {
    std::string work = seed.Fresh();
    const auto start = Clock::now();
    Import(work, seed.directory + "/report.csv");
    const double ms = Ms(Clock::now() - start);
    state.SetIterationTime(ms / 1000);
    importMs += ms;
    work = seed.Fresh();
    const auto base = Clock::now();
    Baseline(work);
    baselineMs += Ms(Clock::now() - base);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["baseline_ms"] = baselineMs / n;
  state.counters["ratio"] = importMs / baselineMs;
}

}  // namespace

BENCHMARK(BM_Import)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
