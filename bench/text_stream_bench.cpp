// Reading and writing record-shaped text through the streams: a header and
// many author blocks, read as the record readers read them (a value, then
// SkipLine) and written as the writers write them (a value, then EndLine).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/pending_error.h"
#include "records/text_stream.h"

namespace {

std::string TempPath() {
  char pattern[] = "/tmp/tvk_text_stream_bench.XXXXXX";
  int fd = mkstemp(pattern);
  if (fd < 0) std::abort();
  close(fd);
  return pattern;
}

// 65 bytes for each author block.
void WriteRecord(TextStream& s, int blocks) {
  WriteText(s, "Atlas");
  EndLine(s);
  WriteWhole(s, 150);
  EndLine(s);
  WriteFixed(s, 1234, 0);
  EndLine(s);
  for (int i = 0; i < blocks; ++i) {
    EndLine(s);
    WriteText(s, "Autor Jedna");
    EndLine(s);
    WriteExponent(s, 33.333L);
    EndLine(s);
    WriteExponent(s, 86.6657999999588L + i);
    EndLine(s);
  }
}

void BM_WriteRecord(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  const std::string path = TempPath();
  TextStream s;
  s.Bind(path);
  for (auto _ : state) {
    s.Create();
    WriteRecord(s, blocks);
    s.Close();
    if (TakeError() != 0) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(blocks) * 65);
  unlink(path.c_str());
}
BENCHMARK(BM_WriteRecord)->Arg(10)->Arg(20000);

// A file holding a record of that many blocks; its path.
std::string WrittenRecord(int blocks) {
  const std::string path = TempPath();
  TextStream s;
  s.Bind(path);
  s.Create();
  WriteRecord(s, blocks);
  s.Close();
  return path;
}

void BM_ReadRecord(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  const std::string path = WrittenRecord(blocks);
  TextStream s;
  s.Bind(path);
  for (auto _ : state) {
    s.OpenRead();
    benchmark::DoNotOptimize(ReadText(s));
    SkipLine(s);
    benchmark::DoNotOptimize(ReadWhole(s));
    SkipLine(s);
    benchmark::DoNotOptimize(ReadReal(s));
    SkipLine(s);
    do {
      SkipLine(s);
      benchmark::DoNotOptimize(ReadText(s));
      SkipLine(s);
      benchmark::DoNotOptimize(ReadReal(s));
      SkipLine(s);
      benchmark::DoNotOptimize(ReadReal(s));
      SkipLine(s);
    } while (!AtEnd(s));
    s.Close();
    if (TakeError() != 0) state.SkipWithError("read failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(blocks) * 65);
  unlink(path.c_str());
}
BENCHMARK(BM_ReadRecord)->Arg(10)->Arg(20000);

// The same record read as the record readers read it: a whole line at a
// time, the numbers straight into Real6 values.
void BM_ReadRecordLines(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  const std::string path = WrittenRecord(blocks);
  TextStream s;
  s.Bind(path);
  std::string text;
  Real6 value;
  for (auto _ : state) {
    s.OpenRead();
    ReadTextLine(s, text);
    benchmark::DoNotOptimize(ReadWhole(s));
    SkipLine(s);
    benchmark::DoNotOptimize(ReadReal6Line(s, value));
    do {
      SkipLine(s);
      ReadTextLine(s, text);
      benchmark::DoNotOptimize(ReadReal6Line(s, value));
      benchmark::DoNotOptimize(ReadReal6Line(s, value));
    } while (!AtEnd(s));
    s.Close();
    if (TakeError() != 0) state.SkipWithError("read failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(blocks) * 65);
  unlink(path.c_str());
}
BENCHMARK(BM_ReadRecordLines)->Arg(20000);

}  // namespace

BENCHMARK_MAIN();
