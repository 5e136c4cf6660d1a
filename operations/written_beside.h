// A payout's files written beside the loop that reads the record (F7): the
// loop reads each author, works out its payout and hands the figures on in
// batches (records/author_batch.h) to Workers (base/worker.h), each of which
// makes what it owns of every author: the record's new block, or the
// author's statement line and journal line. What a worker writes to is that
// worker's from the loop's start until ReadBeside returns: the loop touches
// none of it.
//
//   Worker blocks(...), lines(...);           // each: [&](std::string_view batch) -> Failure
//   BesideWorkers beside{blocks, lines};
//   ReadBeside(beside, [&] {
//     do {
//       ... read an author, work out its figures ...
//       AddAuthor(beside.Batch(), name, figures);
//       beside.HandOnWhenFull();
//     } while (!NoMoreBlocks(State.recordFile));
//   });
#pragma once

#include "base/worker.h"
#include "console/ending.h"
#include "records/author_batch.h"
#include "shell/runtime_error.h"

// Two workers given the same batches: the loop fills the first's, which is
// copied to the second's when it is handed on (a copy of its bytes costs
// far less than making them). A record of one batch starts no thread: both
// make it on the loop's thread at the end (base/worker.h).
class BesideWorkers {
 public:
  BesideWorkers(Worker& first, Worker& second) : first_(first), second_(second) {}

  std::string& Batch() { return first_.Batch(); }
  void HandOnWhenFull() {
    if (first_.Full()) HandOn();
  }
  // Everything handed on and made; a failure of either stops the program,
  // the first worker's first.
  void Finish() {
    second_.Batch() = first_.Batch();
    const Failure first = first_.Finish();
    const Failure second = second_.Finish();
    StopOn(first);
    StopOn(second);
  }

 private:
  void HandOn() {
    second_.Batch() = first_.Batch();
    StopOn(first_.HandOn());
    StopOn(second_.HandOn());
  }
  Worker& first_;
  Worker& second_;
};

// Runs the loop with the workers beside it, and waits for them. A failure
// of a worker's stops the program, also when the loop stopped on a failure
// of its own: the authors handed on came first in the record.
template <typename Loop>
void ReadBeside(BesideWorkers& workers, Loop loop) {
  try {
    loop();
  } catch (const ProgramExit&) {
    workers.Finish();
    throw;
  }
  workers.Finish();
}
