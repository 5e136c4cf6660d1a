// The commands over many records, against cat of the same files:
//
//   tvkplaty check    over 10,000 records of 5 authors each
//   tvkplaty export   over the same
//   cat DISKY/*       to /dev/null, timed in the same run, one after the other
//
// Each is the real program started as a process, its output to /dev/null.
// Counters: cat_ms (one cat of the files), ratio (the command's time / cat's
// time, from the same iterations), records.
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

constexpr int RecordCount = 10000;
constexpr int AuthorsPerRecord = 5;

// A working directory with DISKY/ of RecordCount records, made once.
struct Records {
  std::string directory;
  std::vector<std::string> paths;  // DISKY/NAME, as cat is given them
  Records() {
    char pattern[] = "/tmp/tvk-commands-bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    directory = pattern;
    std::filesystem::create_directory(directory + "/DISKY");
    const char* shares[AuthorsPerRecord] = {" 2.00000000000000E+0001", " 3.33329999999842E+0001",
                                            " 1.66670000000158E+0001", " 2.50000000000000E+0001",
                                            " 5.00000000000000E+0000"};
    for (int r = 0; r < RecordCount; ++r) {
      char name[16];
      std::snprintf(name, sizeof name, "R%05d", r);
      std::string text = "Product " + std::to_string(r) + "\r\n" + std::to_string(100 + r % 400) + "\r\n" +
                         std::to_string(r % 977) + "\r\n";
      for (int a = 0; a < AuthorsPerRecord; ++a) {
        char balance[32];
        std::snprintf(balance, sizeof balance, " %.14LE", static_cast<long double>(r * 7 + a * 1000 + 0.25L));
        std::string b = balance;  // the exponent form: four exponent digits
        const size_t e = b.find('E');
        const std::string digits = b.substr(e + 2);
        b = b.substr(0, e + 2) + std::string(4 - digits.size(), '0') + digits;
        text += "\r\nAuthor " + std::to_string(a) + " of " + std::to_string(r) + "\r\n" + shares[a] + "\r\n" + b +
                "\r\n";
      }
      const std::string path = std::string("DISKY/") + name;
      FILE* f = std::fopen((directory + "/" + path).c_str(), "wb");
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
      paths.push_back(path);
    }
  }
  ~Records() { std::filesystem::remove_all(directory); }
};

const Records& TheRecords() {
  static const Records records;
  return records;
}

// Runs the program in the records' directory with its output to /dev/null,
// and gives the wall time in seconds.
double TimedRun(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(TheRecords().directory.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) std::abort();
  return std::chrono::duration<double>(end - start).count();
}

void AgainstCat(benchmark::State& state, const char* command) {
  const Records& records = TheRecords();
  std::vector<std::string> cat = {"/bin/cat"};
  cat.insert(cat.end(), records.paths.begin(), records.paths.end());
  const std::vector<std::string> ours = {TVK_PROGRAM, command};
  TimedRun(cat);  // the files in the page cache for both
  double catTotal = 0, oursTotal = 0;
  for (auto _ : state) {
    catTotal += TimedRun(cat);
    const double t = TimedRun(ours);
    oursTotal += t;
    state.SetIterationTime(t);
  }
  state.counters["cat_ms"] = catTotal * 1000 / static_cast<double>(state.iterations());
  state.counters["ratio"] = oursTotal / catTotal;
  state.counters["records"] = RecordCount;
}

void BM_Check(benchmark::State& state) { AgainstCat(state, "check"); }
void BM_Export(benchmark::State& state) { AgainstCat(state, "export"); }

BENCHMARK(BM_Check)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Export)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
