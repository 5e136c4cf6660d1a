// A payout's files written beside the loop that reads the record (F7): the
// loop reads each author, works out its payout and hands the figures on in
// batches (records/author_batch.h) to Workers (base/worker.h), each of which
// makes what it owns of every author: the record's new block, the author's
// statement line, or its journal line. What a worker writes to is that
// worker's from the loop's start until ReadBeside returns: the loop touches
// none of it.
//
//   Worker blocks(...), statement(...), journal(...);   // each: [&](std::string_view batch) -> Failure
//   BesideWorkers beside{blocks, statement, journal};
//   ReadBeside(beside, [&] {
//     do {
//       ... read an author, work out its figures ...
//       AddAuthor(beside.Batch(), name, figures);
//       beside.HandOnWhenFull();
//     } while (!NoMoreBlocks(State.recordFile));
//   });
#pragma once

#include <initializer_list>
#include <vector>

#include "base/worker.h"
#include "console/ending.h"
#include "records/author_batch.h"
#include "shell/runtime_error.h"

// Workers given the same batches: the loop fills the first's, which is
// copied to the others' when it is handed on (a copy of its bytes costs far
// less than making them). A record of one batch starts no thread: each
// worker makes it on the loop's thread at the end (base/worker.h).
class BesideWorkers {
 public:
  BesideWorkers(std::initializer_list<Worker*> workers) : workers_(workers) {}

  std::string& Batch() { return workers_.front()->Batch(); }
  void HandOnWhenFull() {
    if (!workers_.front()->Full()) return;
    CopyBatch();
    for (Worker* w : workers_) StopOn(w->HandOn());
  }
  // Everything handed on and made, by every worker; then a failure stops
  // the program, the first worker's first.
  void Finish() {
    CopyBatch();
    std::vector<Failure> failures;
    for (Worker* w : workers_) failures.push_back(w->Finish());
    for (const Failure& f : failures) StopOn(f);
  }

 private:
  void CopyBatch() {
    for (Worker* w : workers_)
      if (w != workers_.front()) w->Batch() = workers_.front()->Batch();
  }
  std::vector<Worker*> workers_;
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
