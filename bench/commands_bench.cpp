// The commands over many records, against cat of the files they read:
//
//   tvkplaty --help, owed
//                     on a DISKY/ of one record of two authors: the start
//                     (cat: the record)
//   tvkplaty check, owed, export, export --ledger
//                     over 10,000 records of 5 authors each and a journal of
//                     one sale of each record (cat: the records and the journal)
//   tvkplaty history  over a journal of 1,000,000 sales of 5 authors each
//                     (cat: the journal): with the summary it keeps beside
//                     the journal, without it (the first listing: every
//                     entry read, on several threads, and the summary made),
//                     and filtered by date or record (the rows picked from
//                     the summary)
//   tvkplaty list     over the 10,000 records (cat: the records and the journal)
//   tvkplaty rename, rename-author, set-price, add-author, remove-author,
//                     set-share on a record of 100,000 and of 1,000,000
//                     authors (against one copy of the record and one of the
//                     journal written and synced: copy_ms)
//   tvkplaty author-statement --all
//                     over 10,000 records that the same 5 authors share and
//                     a journal of 100,000 sales (cat: the records and the
//                     journal), the statements written to a directory
//   cat FILES         to /dev/null, timed in the same run, one after the other
//
// Each is the real program started as a process, its output to /dev/null.
// Counters: cat_ms (one cat of the files), ratio (the command's time / cat's
// time, from the same iterations), bytes (of the files cat reads); for the
// statements also files and written (the bytes of the statements written).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "journal/journal.h"

#ifndef TVK_PROGRAM
#error "TVK_PROGRAM must name the tvkplaty binary"
#endif

namespace {

constexpr int RecordCount = 10000;
constexpr int AuthorsPerRecord = 5;
constexpr int LongJournalEntries = 1000000;

// The exponent form of a value, as a record holds it.
std::string Exponent(long double x) {
  char text[40];
  std::snprintf(text, sizeof text, " %.14LE", x);
  std::string b = text;  // four exponent digits
  const size_t e = b.find('E');
  const std::string digits = b.substr(e + 2);
  return b.substr(0, e + 2) + std::string(4 - digits.size(), '0') + digits;
}

// The name of author a of record r: of its own, or one of five that every
// record shares.
std::string AuthorName(int a, int r, bool shared) {
  return shared ? "Author " + std::to_string(a) : "Author " + std::to_string(a) + " of " + std::to_string(r);
}

// The journal entry of a sale of one piece of record r at time t.
std::string SaleEntry(EntryWriter& w, int r, int64_t n, bool shared) {
  char name[16], id[48], when[40];
  std::snprintf(name, sizeof name, "R%05d", r);
  std::snprintf(id, sizeof id, "20260101T000000Z-1-%lld", static_cast<long long>(n));
  std::snprintf(when, sizeof when, "2026-%02d-%02d 10:%02d:%02d +0100", static_cast<int>(1 + n / 100000 % 12),
                static_cast<int>(1 + n / 1000 % 28), static_cast<int>(n / 60 % 60), static_cast<int>(n % 60));
  std::string text = w.Begin("sale", id, when, name);
  text += w.Field("digest-before", "0123456789abcdef");
  text += w.Field("pieces", "1");
  text += w.Field("price", "150");
  text += w.Field("sold-before", std::to_string(n));
  text += w.Field("sold-after", std::to_string(n + 1));
  for (int a = 0; a < AuthorsPerRecord; ++a) {
    // Shared authors' balances follow from sale to sale, as the program's do.
    const long double before = r * 7 + a * 1000 + 0.25L + (shared ? 26 * (n / RecordCount) : 0);
    text += w.Author({AuthorName(a, r, shared), Exponent(20), Exponent(before),
                      Exponent(before + 26), "", "", ""});
  }
  text += w.Field("digest-after", "fedcba9876543210");
  text += w.End();
  return text;
}

void WriteJournal(const std::string& directory, int64_t entries, bool shared = false) {
  std::filesystem::create_directories(directory + "/DISKY/.tvkplaty");
  FILE* f = std::fopen((directory + "/" + JournalPath).c_str(), "wb");
  std::fputs("# tvkplaty journal, format 1\n", f);
  EntryWriter w;
  for (int64_t n = 0; n < entries; ++n) {
    const std::string entry = SaleEntry(w, static_cast<int>(n % RecordCount), n, shared);
    std::fwrite(entry.data(), 1, entry.size(), f);
  }
  std::fclose(f);
}

// A working directory with DISKY/ of RecordCount records, made once.
struct Records {
  std::string directory;
  std::vector<std::string> paths;  // DISKY/NAME, as cat is given them
  // shared: the same five authors in every record, and a journal of
  // journalEntries sales.
  explicit Records(bool shared = false, int64_t journalEntries = RecordCount) {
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
      for (int a = 0; a < AuthorsPerRecord; ++a)
        text += "\r\n" + AuthorName(a, r, shared) + "\r\n" + shares[a] + "\r\n" +
                Exponent(r * 7 + a * 1000 + 0.25L + (shared ? 26 * (journalEntries / RecordCount) : 0)) + "\r\n";
      const std::string path = std::string("DISKY/") + name;
      FILE* f = std::fopen((directory + "/" + path).c_str(), "wb");
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
      paths.push_back(path);
    }
    WriteJournal(directory, journalEntries, shared);
    paths.push_back(JournalPath);
  }
  ~Records() { std::filesystem::remove_all(directory); }
};

const Records& TheRecords() {
  static const Records records;
  return records;
}

// A working directory with nothing but a journal of LongJournalEntries.
struct LongJournal {
  std::string directory;
  LongJournal() {
    char pattern[] = "/tmp/tvk-history-bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    directory = pattern;
    WriteJournal(directory, LongJournalEntries);
  }
  ~LongJournal() { std::filesystem::remove_all(directory); }
};

const LongJournal& TheLongJournal() {
  static const LongJournal journal;
  return journal;
}

// Runs the program in the records' directory with its output to /dev/null,
// and gives the wall time in seconds.
double TimedRun(const std::string& directory, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(127);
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

void AgainstCat(benchmark::State& state, const std::string& directory, const std::vector<std::string>& files,
                const std::vector<std::string>& words, void (*beforeEach)(const std::string&) = nullptr) {
  std::vector<std::string> cat = {"/bin/cat"};
  cat.insert(cat.end(), files.begin(), files.end());
  std::vector<std::string> ours = {TVK_PROGRAM};
  ours.insert(ours.end(), words.begin(), words.end());
  // The files in the page cache for both, and what the command keeps beside
  // the journal made, as after its first run.
  TimedRun(directory, cat);
  TimedRun(directory, ours);
  double catTotal = 0, oursTotal = 0;
  for (auto _ : state) {
    catTotal += TimedRun(directory, cat);
    if (beforeEach != nullptr) beforeEach(directory);
    const double t = TimedRun(directory, ours);
    oursTotal += t;
    state.SetIterationTime(t);
  }
  double bytes = 0;
  for (const std::string& f : files) bytes += static_cast<double>(std::filesystem::file_size(directory + "/" + f));
  state.counters["cat_ms"] = catTotal * 1000 / static_cast<double>(state.iterations());
  state.counters["ratio"] = oursTotal / catTotal;
  state.counters["bytes"] = bytes;
}

void OverRecords(benchmark::State& state, const std::vector<std::string>& words) {
  const Records& records = TheRecords();
  AgainstCat(state, records.directory, records.paths, words);
}

// The program's start, where the libraries it loads are most of its time:
// --help, and owed on a DISKY/ of one record of two authors, against cat of
// that record.
struct SmallRecords {
  std::string directory;
  SmallRecords() {
    char pattern[] = "/tmp/tvk-start-bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    directory = pattern;
    std::filesystem::create_directory(directory + "/DISKY");
    std::string text = "Atlas\r\n150\r\n2\r\n";
    for (const char* name : {"Autor Jedna", "Autor Dva"})
      text += std::string("\r\n") + name + "\r\n" + Exponent(50) + "\r\n" + Exponent(65) + "\r\n";
    FILE* f = std::fopen((directory + "/DISKY/ATLAS").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  ~SmallRecords() { std::filesystem::remove_all(directory); }
};
void OverSmallRecords(benchmark::State& state, const std::vector<std::string>& words) {
  static const SmallRecords small;
  AgainstCat(state, small.directory, {"DISKY/ATLAS"}, words);
}
void BM_StartHelp(benchmark::State& state) { OverSmallRecords(state, {"--help"}); }
void BM_StartOwed(benchmark::State& state) { OverSmallRecords(state, {"owed"}); }

void BM_Check(benchmark::State& state) { OverRecords(state, {"check"}); }
void BM_Owed(benchmark::State& state) { OverRecords(state, {"owed"}); }
void BM_Export(benchmark::State& state) { OverRecords(state, {"export"}); }
void BM_ExportLedger(benchmark::State& state) { OverRecords(state, {"export", "--ledger"}); }
void BM_List(benchmark::State& state) { OverRecords(state, {"list"}); }

// A record of 100,000 or 1,000,000 authors, edited by each edit command in
// turn: every run changes the record (a value set back and forth, an author
// added and removed again untimed, or removed and added again untimed).
// remove-author takes the last author's balance to the first author, who
// comes before it in the record. Against one copy of the record and one of
// the journal the edit leaves, each written and synced (dd conv=fsync), timed
// in the same run after each edit. The journal is removed before each edit,
// so every edit appends to an empty one. Counters: copy_ms (the two copies),
// ratio (the edit's time / the copies' time, from the same iterations),
// bytes (of the record), journal_bytes (of the journal an edit leaves).
enum EditBench : int64_t { BenchRename, BenchRenameAuthor, BenchSetPrice, BenchAddAuthor, BenchRemoveAuthor, BenchSetShare };

struct LargeRecord {
  std::string directory;
  std::map<int64_t, int> runs;  // of each kind, over the benchmark's calls
  explicit LargeRecord(int64_t authors) {
    char pattern[] = "/tmp/tvk-edit-bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    directory = pattern;
    std::filesystem::create_directory(directory + "/DISKY");
    std::string text = "Large\r\n150\r\n1000\r\n";
    for (int64_t a = 0; a < authors; ++a)
      text += "\r\nAuthor " + std::to_string(a) + "\r\n" + Exponent(0.001L) + "\r\n" +
              Exponent(static_cast<long double>(a) * 3 + 0.25L) + "\r\n";
    FILE* f = std::fopen((directory + "/DISKY/R").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  ~LargeRecord() { std::filesystem::remove_all(directory); }
};

// The edit of run n, and what sets the record back after it (untimed), if anything.
struct EditRun {
  std::vector<std::string> edit, back;
};
EditRun EditOf(EditBench kind, int64_t authors, int n) {
  const std::string last = "Author " + std::to_string(authors - 1);
  const bool odd = n % 2 != 0;
  switch (kind) {
    case BenchRename: return {{"rename", "R", odd ? "Large" : "Large 2"}, {}};
    case BenchRenameAuthor:
      return {{"rename-author", "R", odd ? last + " b" : last, odd ? last : last + " b"}, {}};
    case BenchSetPrice: return {{"set-price", "R", odd ? "150" : "151"}, {}};
    case BenchAddAuthor: return {{"add-author", "R", "Added", "1"}, {"remove-author", "R", "Added"}};
    case BenchRemoveAuthor:
      return {{"remove-author", "R", last, "--to", "Author 0"}, {"add-author", "R", last, "0.001"}};
    case BenchSetShare: return {{"set-share", "R", last, odd ? "0.001" : "0.002"}, {}};
  }
  return {};
}

void BM_Edit(benchmark::State& state) {
  const auto kind = static_cast<EditBench>(state.range(0));
  const int64_t authors = state.range(1);
  static std::map<int64_t, std::unique_ptr<LargeRecord>> records;
  std::unique_ptr<LargeRecord>& record = records[authors];
  if (!record) record = std::make_unique<LargeRecord>(authors);
  const std::string& dir = record->directory;
  const std::vector<std::string> copyRecord = {"/bin/dd", "if=DISKY/R", "of=DISKY/.copy", "bs=65536",
                                               "conv=fsync", "status=none"};
  const std::vector<std::string> copyJournal = {"/bin/dd", std::string("if=") + JournalPath, "of=DISKY/.journal-copy",
                                                "bs=65536", "conv=fsync", "status=none"};
  auto program = [](std::vector<std::string> words) {
    words.insert(words.begin(), TVK_PROGRAM);
    return words;
  };
  double copyTotal = 0, oursTotal = 0, journalBytes = 0;
  int& n = record->runs[kind];
  for (auto _ : state) {
    const EditRun run = EditOf(kind, authors, n++);
    std::filesystem::remove(dir + "/" + JournalPath);
    const double t = TimedRun(dir, program(run.edit));
    oursTotal += t;
    state.SetIterationTime(t);
    journalBytes = static_cast<double>(std::filesystem::file_size(dir + "/" + JournalPath));
    copyTotal += TimedRun(dir, copyRecord) + TimedRun(dir, copyJournal);
    if (!run.back.empty()) TimedRun(dir, program(run.back));
  }
  // The record as the other kinds find it: a value set back.
  if (n % 2 != 0 && EditOf(kind, authors, n).back.empty()) TimedRun(dir, program(EditOf(kind, authors, n++).edit));
  std::filesystem::remove(dir + "/DISKY/.copy");
  std::filesystem::remove(dir + "/DISKY/.journal-copy");
  state.counters["copy_ms"] = copyTotal * 1000 / static_cast<double>(state.iterations());
  state.counters["ratio"] = oursTotal / copyTotal;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(dir + "/DISKY/R"));
  state.counters["journal_bytes"] = journalBytes;
}

void BM_History(benchmark::State& state) {
  AgainstCat(state, TheLongJournal().directory, {JournalPath}, {"history"});
}
void BM_HistoryCsv(benchmark::State& state) {
  AgainstCat(state, TheLongJournal().directory, {JournalPath}, {"history", "--csv"});
}
// Without the summary history keeps: each run reads the whole journal (and
// makes the summary anew).
void NoSummary(const std::string& directory) {
  for (const char* name : {"history.table", "history.table.at", "history.csv", "history.csv.at"})
    std::filesystem::remove(directory + "/" + JournalDirectory + "/" + name);
}
void BM_HistoryWithoutSummary(benchmark::State& state) {
  AgainstCat(state, TheLongJournal().directory, {JournalPath}, {"history"}, NoSummary);
}
void BM_HistoryCsvWithoutSummary(benchmark::State& state) {
  AgainstCat(state, TheLongJournal().directory, {JournalPath}, {"history", "--csv"}, NoSummary);
}
// Filtered listings: the rows picked from the summary.
void BM_HistoryFiltered(benchmark::State& state) {
  AgainstCat(state, TheLongJournal().directory, {JournalPath}, {"history", "--from", "2026-06-01"});
}
void BM_HistoryRecord(benchmark::State& state) {
  AgainstCat(state, TheLongJournal().directory, {JournalPath}, {"history", "R00042", "--to", "2026-06-30"});
}
void BM_HistoryFilteredCsv(benchmark::State& state) {
  AgainstCat(state, TheLongJournal().directory, {JournalPath}, {"history", "--csv", "--from", "2026-06-01"});
}

// Every author's statement of the records' year, into a directory of five
// files of 10,000 records each.
constexpr int64_t StatementJournalEntries = 100000;
void BM_AuthorStatementAll(benchmark::State& state) {
  static const Records shared(true, StatementJournalEntries);
  AgainstCat(state, shared.directory, shared.paths,
             {"author-statement", "--all", "--from", "2026-01-01", "--dir", "statements"});
  double files = 0, written = 0;
  for (const auto& entry : std::filesystem::directory_iterator(shared.directory + "/statements")) {
    ++files;
    written += static_cast<double>(entry.file_size());
  }
  state.counters["files"] = files;
  state.counters["written"] = written;
}

BENCHMARK(BM_StartHelp)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_StartOwed)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Check)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Owed)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Export)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ExportLedger)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_List)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_AuthorStatementAll)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Edit)
    ->ArgNames({"kind", "authors"})
    ->ArgsProduct({{BenchRename, BenchRenameAuthor, BenchSetPrice, BenchAddAuthor, BenchRemoveAuthor, BenchSetShare},
                   {100000, 1000000}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(BM_History)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_HistoryCsv)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_HistoryWithoutSummary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HistoryCsvWithoutSummary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HistoryFiltered)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_HistoryRecord)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_HistoryFilteredCsv)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5);

}  // namespace

BENCHMARK_MAIN();
