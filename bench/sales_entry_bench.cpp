// A sale (F4, 1 piece) on records of 10, 10,000 and 1,000,000 authors, run
// through the whole program on a console without a screen, against copying the
// same file and syncing the copy (the least a safe rewrite must do).
//
// Counters per size: see bench/bench_records.h. The heap and resident peaks
// stay the same whatever the record's size: the record is streamed through
// fixed buffers, never held whole.
#include "bench/bench_records.h"

namespace {

using namespace bench_records;

// F4, ENTER on the only record, 1 piece, then the quit dialog.
int SellOnePiece() { return RunWithKeys({F4, Enter, Digit('1'), Enter, F10, Enter}); }

void BM_SalesEntry(benchmark::State& state) {
  BenchDirectory dir(state.range(0));
  // A sale leaves the record's size as it was: nothing to restore.
  MeasureAgainstCopy(state, [] {}, SellOnePiece);
}

}  // namespace

BENCHMARK(BM_SalesEntry)->Arg(10)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesEntry)->Arg(10000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesEntry)->Arg(1000000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
