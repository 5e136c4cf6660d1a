// A payout (F3, ENTER on the record, F7, ENTER) on records of 10, 10,000 and
// 1,000,000 authors, run through the whole program on a console without a
// screen, against copying the same record and syncing the copy (the least a
// safe rewrite must do). The run draws the record view twice (before and after
// F7) and writes two files, the record's new content and print.txt, each
// synced; BM_RecordView is the same road without F7, for what the view alone
// takes.
//
// Counters per size: see bench/bench_records.h; the payout adds
//   written_mb   the bytes it wrote: the new record and print.txt
// Every iteration pays out the same record: it is put back (not timed) first.
#include "bench/bench_records.h"

namespace {

using namespace bench_records;

// Outside the records directory, so that the file chooser never offers it.
constexpr const char* PristineRecord = "R.before";

// F3, ENTER on the only record, F7, ENTER back to the main screen, then the quit dialog.
int PayOut() { return RunWithKeys({F3, Enter, F7, Enter, F10, Enter}); }

// F3, ENTER on the only record, ENTER back to the main screen, then the quit dialog.
int ViewOnly() { return RunWithKeys({F3, Enter, Enter, F10, Enter}); }

void BM_Payout(benchmark::State& state) {
  BenchDirectory dir(state.range(0));
  fs::copy_file(RecordName, PristineRecord);
  // Put back and synced, so that no write-back of it is left to slow the run.
  MeasureAgainstCopy(state, [] { CopyAndSync(PristineRecord, RecordName); }, PayOut);
  if (fs::exists("print.txt"))
    state.counters["written_mb"] = static_cast<double>(fs::file_size(RecordName) + fs::file_size("print.txt")) / 1e6;
}

void BM_RecordView(benchmark::State& state) {
  BenchDirectory dir(state.range(0));
  // The view never changes the record: nothing to restore.
  MeasureAgainstCopy(state, [] {}, ViewOnly);
}

}  // namespace

BENCHMARK(BM_Payout)->Arg(10)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Payout)->Arg(10000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Payout)->Arg(1000000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordView)->Arg(10)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordView)->Arg(10000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordView)->Arg(1000000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
