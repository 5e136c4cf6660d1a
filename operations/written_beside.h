// A payout's statement lines and journal lines written beside the loop that
// reads the record (F7): the loop reads each author, works out its payout,
// writes its block of the new content and hands the figures on in batches
// (records/author_batch.h) to a Worker (base/worker.h), whose work writes the
// author's statement line and gives its journal line to the
// JournalledChange. The statement's stream and the change are the worker's
// from the loop's start until ReadBeside returns: the loop touches neither.
//
//   Worker writer([&](std::string_view batch) -> Failure { ... TakeAuthor ... });
//   ReadBeside(writer, [&] {
//     do {
//       ... read an author, work out and write its figures ...
//       AddAuthor(writer.Batch(), name, figures);
//       HandOnWhenFull(writer);
//     } while (!NoMoreBlocks(State.recordFile));
//   });
#pragma once

#include "base/worker.h"
#include "console/ending.h"
#include "records/author_batch.h"
#include "shell/runtime_error.h"

inline void HandOnWhenFull(Worker& worker) {
  if (worker.Full()) StopOn(worker.HandOn());
}

// Runs the loop with the worker beside it, and waits for the worker. A
// failure of the worker's stops the program, also when the loop stopped on
// a failure of its own: the authors handed on came first in the record.
template <typename Loop>
void ReadBeside(Worker& worker, Loop loop) {
  try {
    loop();
  } catch (const ProgramExit&) {
    StopOn(worker.Finish());
    throw;
  }
  StopOn(worker.Finish());
}
