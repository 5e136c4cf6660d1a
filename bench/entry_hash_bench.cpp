// What the journal's entry checks cost: the check of a sale's entry of
// 100,000 and 1,000,000 authors (every byte from BEGIN to the LF before END)
// as SHA-256, against the 64-bit FNV-1a that entries were checked by before
// the journal was chained; and the chain's own part, finding the link of the
// next entry (the hash the journal's last END line holds) behind such an
// entry.
//
// Counters: MB (the entry's size), MB/s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "journal/entry_hash.h"
#include "journal/entry_writer.h"
#include "journal/journal_chain.h"
#include "numbers/number_forms.h"

namespace {

// The entry of a sale of 1 piece at 150 Kc over authors of varied shares and
// balances, as the journal holds it: up to its END line.
std::string SaleEntryBody(int64_t authors) {
  JournalEntry e;
  e.kind = "sale";
  e.id = "20261223T130509Z-4242-1";
  e.localTime = "2026-12-23 14:05:09 +0100";
  e.record = "R";
  e.fields = {{"pieces", "1"}, {"price", "150"}, {"sold-before", "7"}, {"sold-after", "8"}};
  e.authors.reserve(static_cast<size_t>(authors));
  for (int64_t i = 0; i < authors; ++i) {
    const long double share = 100.0L / static_cast<long double>(authors) * static_cast<long double>(1 + i % 3) / 2;
    const long double before = static_cast<long double>(i % 9973) * 1.25L;
    e.authors.push_back({"Autor " + std::to_string(i), ExponentForm(share), ExponentForm(before),
                         ExponentForm(before + share * 1.3L), "", "", ""});
  }
  e.fields.push_back({"digest-before", "0123456789abcdef"});
  e.fields.push_back({"digest-after", "fedcba9876543210"});
  const std::string text = ChainedEntryText(e, std::string(64, '0'));
  return text.substr(0, text.rfind("END\t"));
}

// The check entries had before the chain: 64-bit FNV-1a, a byte at a time.
uint64_t Fnv1a(const std::string& bytes) {
  uint64_t h = 14695981039346656037ULL;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

void Count(benchmark::State& state, const std::string& body) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
  state.counters["MB"] = static_cast<double>(body.size()) / 1e6;
}

void BM_EntryCheckSha256(benchmark::State& state) {
  const std::string body = SaleEntryBody(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(HashHex(body));
  Count(state, body);
}

void BM_EntryCheckFnv1a(benchmark::State& state) {
  const std::string body = SaleEntryBody(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Fnv1a(body));
  Count(state, body);
}

// The link of the entry after a journal whose last entry is this large one.
void BM_ChainLink(benchmark::State& state) {
  const std::string body = SaleEntryBody(state.range(0));
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/tvk-entry-hash-bench-journal";
  const std::string journal = body + "END\t1\t" + HashHex(body) + "\n";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(journal.data(), 1, journal.size(), f);
    std::fclose(f);
  }
  std::string chain;
  for (auto _ : state) {
    if (ChainLink(path, static_cast<int64_t>(journal.size()), "", chain)) state.SkipWithError("ChainLink failed");
    benchmark::DoNotOptimize(chain);
  }
  std::remove(path.c_str());
}

}  // namespace

BENCHMARK(BM_EntryCheckSha256)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntryCheckFnv1a)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainLink)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
