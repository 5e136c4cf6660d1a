// The new content of a record and the journal's author lines written
// beside the loop that reads the record (F4, F7): the loop reads each
// author, works out its figures and hands them on in batches to a Worker
// (base/worker.h), whose work writes the author's block to the TempFile and
// gives its line to the JournalledChange. The TempFile's stream and the
// change are the worker's from the loop's start until ReadBeside returns:
// the loop itself touches neither.
//
//   Worker writer([&](std::string_view batch) -> Failure {
//     ... TakeAuthor, write the block, StreamFailureOf(temp), change.Author(...) ...
//         (records/author_batch.h)
//   });
//   ReadBeside(writer, [&] {
//     do {
//       ... read an author, work out its figures ...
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
