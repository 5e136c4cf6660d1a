// The number text forms and the real-word reader, per value, against the C
// library's formatting and reading of the same values in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "numbers/number_forms.h"
#include "numbers/real6.h"
#include "shell/runtime_error.h"

namespace {

// Real6 values from the whole range, and a share of small everyday ones.
const std::vector<long double>& Values() {
  static const std::vector<long double> values = [] {
    std::vector<long double> v;
    std::mt19937_64 random(1234);
    for (int i = 0; i < 4096; ++i) {
      uint64_t bits = random();
      Real6 r;
      if (i % 2) {
        r.bytes[0] = static_cast<uint8_t>(1 + bits % 255);
        for (size_t j = 1; j < 6; ++j) r.bytes[j] = static_cast<uint8_t>(bits >> (8 * j));
      } else {
        r = ToReal6(static_cast<long double>(bits % 10000000) / 1000.0L);
      }
      v.push_back(r.Value());
    }
    return v;
  }();
  return values;
}

// The words the readers meet: exponent forms as written in records, and typed numbers.
const std::vector<std::string>& Words() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> w;
    for (long double x : Values()) {
      std::string text = ExponentForm(x);
      w.push_back(text.front() == ' ' ? text.substr(1) : text);
      w.push_back(FixedForm(x, 3));
    }
    return w;
  }();
  return words;
}

// Stored values as a record holds them, in the order a sale meets them:
// shares from a few dozen percentages, balances each different (crowns and
// hundredths, some of them debts).
const std::vector<Real6>& RecordValues() {
  static const std::vector<Real6> values = [] {
    std::vector<Real6> v;
    std::mt19937_64 random(5678);
    const long double shares[] = {50, 33.333L, 25, 12.5L, 10, 5.5L, 3.125L, 1, 0.75L, 66.667L, 20, 2.345L};
    for (int i = 0; i < 4096; ++i) {
      v.push_back(ToReal6(shares[random() % std::size(shares)]));
      const auto cents = static_cast<int64_t>(random() % 100000000) - 1000000;
      v.push_back(ToReal6(static_cast<long double>(cents) / 100.0L));
    }
    return v;
  }();
  return values;
}

// Their exponent forms as the reader meets them (the sign place left out).
const std::vector<std::string>& RecordWords() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> w;
    for (const Real6& r : RecordValues()) {
      std::string text = ExponentForm(r);
      w.push_back(text.front() == ' ' ? text.substr(1) : text);
    }
    return w;
  }();
  return words;
}

// The exponent form of a stored value into a buffer, as the sale and the
// payout make it.
void BM_StoredExponentChars(benchmark::State& state) {
  const auto& values = RecordValues();
  size_t i = 0;
  char text[FormBufferSize];
  for (auto _ : state) {
    benchmark::DoNotOptimize(ExponentChars(values[i++ % values.size()], text));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// A record's word read straight into a Real6, as every record reader reads it.
void BM_StoredWordToReal6(benchmark::State& state) {
  const auto& words = RecordWords();
  size_t i = 0;
  Real6 r;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseRealWordToReal6(words[i++ % words.size()], r));
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ExponentForm(benchmark::State& state) {
  const auto& values = Values();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ExponentForm(values[i++ % values.size()]));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FixedForm(benchmark::State& state) {
  const auto& values = Values();
  const int decimals = static_cast<int>(state.range(0));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FixedForm(values[i++ % values.size()], decimals));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SnprintfExponent(benchmark::State& state) {
  const auto& values = Values();
  size_t i = 0;
  char text[64];
  for (auto _ : state) {
    std::snprintf(text, sizeof text, "%.14Le", values[i++ % values.size()]);
    benchmark::DoNotOptimize(std::string(text));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SnprintfFixed(benchmark::State& state) {
  const auto& values = Values();
  const int decimals = static_cast<int>(state.range(0));
  size_t i = 0;
  char text[128];  // the largest Real6 has 39 digits before the point
  for (auto _ : state) {
    std::snprintf(text, sizeof text, "%.*Lf", decimals, values[i++ % values.size()]);
    benchmark::DoNotOptimize(std::string(text));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ParseRealWord(benchmark::State& state) {
  const auto& words = Words();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseRealWord(words[i++ % words.size()]));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Strtold(benchmark::State& state) {
  const auto& words = Words();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::strtold(words[i++ % words.size()].c_str(), nullptr));
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_StoredExponentChars);
BENCHMARK(BM_StoredWordToReal6);
BENCHMARK(BM_ExponentForm);
BENCHMARK(BM_FixedForm)->Arg(0)->Arg(3);
BENCHMARK(BM_SnprintfExponent);
BENCHMARK(BM_SnprintfFixed)->Arg(0)->Arg(3);
BENCHMARK(BM_ParseRealWord);
BENCHMARK(BM_Strtold);

BENCHMARK_MAIN();
