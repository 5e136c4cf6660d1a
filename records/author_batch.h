// Authors handed on in a batch (to a Worker, base/worker.h) beside the loop
// that reads the record: the name and the figures worked out for it, and on
// the worker's side the failure its streams leave.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/pending_error.h"
#include "records/record_error.h"
#include "records/text_stream.h"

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

// The error the worker's streams left pending, as a failure with the file
// and line its stream noted (no failure when none is pending). Each
// operation's worker is a thread of its own: nothing is pending at its start.
inline Failure StreamFailureOf(const TextStream& stream) {
  if (!ErrorPending()) return {};
  const int code = TakeError();
  const StreamFailure& noted = LastStreamFailure();
  return {code, noted.code == code ? noted.path : stream.Path(), noted.line, {}};
}
