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
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/pending_error.h"
#include "console/ending.h"
#include "records/batch_worker.h"
#include "records/record_error.h"
#include "records/text_stream.h"
#include "shell/runtime_error.h"

// An author in a batch: the name's length (2 bytes, low byte first; a name
// has at most 255), the name, the bytes of the figures.
template <typename Figures>
void AddAuthor(std::string& batch, std::string_view name, const Figures& figures) {
  static_assert(std::is_trivially_copyable_v<Figures>);
  const char length[2] = {static_cast<char>(name.size() & 0xFF), static_cast<char>((name.size() >> 8) & 0xFF)};
  batch.append(length, 2).append(name).append(reinterpret_cast<const char*>(&figures), sizeof figures);
}

// The first author of a non-empty batch, taken off it: its figures, and the
// name (in the batch).
template <typename Figures>
std::string_view TakeAuthor(std::string_view& batch, Figures& figures) {
  // The batch comes from another processor: its next bytes are asked for
  // while these are worked on.
  if (batch.size() > 1024) __builtin_prefetch(batch.data() + 1024);
  const size_t length = static_cast<unsigned char>(batch[0]) | size_t{static_cast<unsigned char>(batch[1])} << 8;
  const std::string_view name = batch.substr(2, length);
  std::memcpy(static_cast<void*>(&figures), batch.data() + 2 + length, sizeof figures);
  batch.remove_prefix(2 + length + sizeof figures);
  return name;
}

// The error this thread's streams left pending, taken as the failure, with
// the file and line its stream noted: false when none is pending.
inline bool TakeStreamFailure(RecordError& failure, const TextStream& stream) {
  if (!ErrorPending()) return false;
  const int code = TakeError();
  const StreamFailure& noted = LastStreamFailure();
  failure = RecordError{code, noted.code == code ? noted.path : stream.Path(), noted.line, {}};
  return true;
}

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
