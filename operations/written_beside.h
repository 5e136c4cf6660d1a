// The new content of a record written beside the loop that reads it, shared
// by the operations that rewrite every author (F4, F7): the loop reads each
// author and works out its figures, and hands the name and the figures on in
// batches (records/batch_worker.h) to one writer or more, each with its own
// thread and files; the work there makes the lines and writes them (the
// TempFile, the statement) and gives the journal the author's line. The
// first failure there ends the work; the loop stops with it at its next
// hand-over, or when it meets a failure of its own (the authors handed on
// before come first).
//
//   RecordError failure;                 // the work's, set on its thread
//   BatchWorker writer(Work, &context);
//   ReadBeside({{writer, failure}}, [&] {
//     do {
//       ... read an author, work out the figures ...
//       AddAuthor(writer.Batch(), name, figures);
//       HandOnWhenFull({{writer, failure}});
//     } while (!NoMoreBlocks(State.recordFile));
//   });
//
// and in the work, for each author of the batch:
//   const std::string_view name = TakeAuthor(batch, figures);
//   ... write its lines; if (TakeStreamFailure(failure, temp)) return false;
//
// With several writers the authors are added to the first one's batch, and
// every writer gets the same batches; their failures count in their order.
// The batches' form: records/author_batch.h.
#pragma once

#include <initializer_list>
#include <string>

#include "console/ending.h"
#include "records/author_batch.h"
#include "records/batch_worker.h"
#include "records/record_error.h"
#include "records/text_stream.h"
#include "shell/runtime_error.h"

// A writer beside the loop and the failure its work sets.
struct Beside {
  BatchWorker& writer;
  const RecordError& failure;
};
using Writers = std::initializer_list<Beside>;

// Stops with the failure of the first writer for which step gave false,
// once it has been taken for every writer.
template <typename Step>
void EachThenStopOnFailure(Writers writers, Step step) {
  const RecordError* failed = nullptr;
  for (const Beside& w : writers)
    if (!step(w.writer) && failed == nullptr) failed = &w.failure;
  if (failed != nullptr) StopOn(*failed);
}

// The first writer's batch, to every writer.
inline void HandOnToAll(Writers writers) {
  const std::string& batch = writers.begin()->writer.Batch();
  for (const Beside& w : writers)
    if (&w.writer.Batch() != &batch) w.writer.Batch() = batch;
  EachThenStopOnFailure(writers, [](BatchWorker& writer) { return writer.HandOn(); });
}

inline void HandOnWhenFull(Writers writers) {
  if (writers.begin()->writer.Full()) HandOnToAll(writers);
}

// Runs the reading loop with the writers beside it, and waits for them.
template <typename Loop>
void ReadBeside(Writers writers, Loop loop) {
  auto finish = [&] {
    HandOnToAll(writers);
    EachThenStopOnFailure(writers, [](BatchWorker& writer) { return writer.Finish(); });
  };
  try {
    loop();
  } catch (const ProgramExit&) {
    finish();
    throw;
  }
  finish();
}
