/*
 * Feeds a record's bytes, from a string or a descriptor, through the record reader and gathers
 * what the reader reports into one RecordWalk. WalkRecord takes the header first and then the
 * author blocks, while the reader draws its bytes from RecordBytes::Next. The findings and errors
 * are collected after the last block, since it is the reading that brings them out.
 */
#include "commands/record_walk.h"

#include <unistd.h>

#include <cerrno>
#include <memory>

#include "files/file_io.h"

namespace {
constexpr size_t ChunkSize = 64 * 1024;
}  // namespace

RecordBytes RecordBytes::FromString(std::string_view bytes) {
  // Shared, so that copies of the std::function empty the same string and the bytes are given
  // once.
  auto given = std::make_shared<std::string>(bytes);
  return RecordBytes([given](std::string& buffer, int&) {
    if (given->empty()) return false;
    buffer.swap(*given);
    given->clear();
    return true;
  });
}

RecordBytes RecordBytes::FromDescriptor(int fd) {
  return RecordBytes([fd](std::string& buffer, int& error) {
    buffer.resize(ChunkSize);
    size_t n = 0;
    if (ReadSome(fd, buffer.data(), ChunkSize, n, {})) error = errno;
    // No bytes means the end or a failed read; only error tells them apart.
    if (n == 0) {
      buffer.clear();
      return false;
    }
    buffer.resize(n);
    return true;
  });
}

bool RecordBytes::Next(std::string& buffer) {
  if (ended_) return false;
  // An empty buffer ends the bytes even if the source gave true.
  if (!source_(buffer, error_) || buffer.empty()) {
    buffer.clear();
    ended_ = true;
    return false;
  }
  return true;
}

RecordWalk WalkRecord(RecordBytes& bytes, const std::function<void(const RecordHeader&)>& header,
                      const std::function<void(const RecordAuthor&)>& author) {
  RecordWalk walk;
  RecordReader reader([&bytes](std::string& buffer) { return bytes.Next(buffer); }, {});
  if (std::optional<ProjectHeader> h = reader.Header()) {
    if (header)
      header({h->name, h->nameLength, h->price, h->priceValue, h->sold, h->line, h->priceLine, h->soldLine});
    // One block, its room kept from author to author.
    AuthorBlock a;
    while (reader.NextAuthor(a))
      if (author) author(a);
  }
  walk.findings = reader.Findings();
  walk.readable = reader.Readable();
  walk.lfLines = reader.LfLines();
  walk.readError = bytes.ReadError();
  // Next gives the reader the same false for a failed read as for the end, so the failure must be
  // brought in here.
  if (walk.readError != 0) walk.readable = false;
  walk.screensError = reader.Error().code;
  walk.endedShort = reader.EndedShort();
  return walk;
}
