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
//   });
//   ReadBeside(writer, [&] {
//     do {
//       ... read an author, work out its figures ...
//       AddAuthor(writer.Batch(), name, figures);
//       HandOnWhenFull(writer);
//     } while (!NoMoreBlocks(State.recordFile));
//   });
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/pending_error.h"
#include "base/worker.h"
#include "console/ending.h"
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
  const size_t length = static_cast<unsigned char>(batch[0]) | size_t{static_cast<unsigned char>(batch[1])} << 8;
  const std::string_view name = batch.substr(2, length);
  std::memcpy(static_cast<void*>(&figures), batch.data() + 2 + length, sizeof figures);
  batch.remove_prefix(2 + length + sizeof figures);
  return name;
}

// The error the worker's streams left pending, as a failure with the file
// and line its stream noted (no failure when none is pending). Each
// operation's worker is a thread of its own: nothing is pending at its start.
inline Failure StreamFailureOf(const TextStream& stream) {
  if (!ErrorPending()) return {};
  const int code = TakeError();
  const StreamFailure& noted = LastStreamFailure();
  return {code, noted.code == code ? noted.path : stream.Path(), noted.line, {}};
}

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
