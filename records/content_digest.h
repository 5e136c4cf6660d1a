// The digest of a record's content: 64-bit FNV-1a over its bytes, written as
// 16 lowercase hex digits. It tells whether a record is byte for byte the
// content an operation read or wrote; it is no protection against anyone
// who wants to forge a record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "records/batch_worker.h"


class ContentDigest {
 public:
  void Add(std::string_view bytes);
  uint64_t Value() const { return h_; }
  std::string Hex() const;

 private:
  uint64_t h_ = 14695981039346656037ULL;
};

std::string DigestHex(uint64_t value);

// The same digest of bytes that come in many pieces (a whole record, a whole
// journal entry), worked out beside the caller: the bytes are gathered in
// batches, each digested on a second thread while the caller goes on
// (records/batch_worker.h), or on the caller's where no thread can be
// started. The value is ContentDigest's for the same bytes.
class StreamDigest {
 public:
  StreamDigest() = default;
  StreamDigest(const StreamDigest&) = delete;
  StreamDigest& operator=(const StreamDigest&) = delete;

  void Add(std::string_view bytes) {
    worker_.Batch().append(bytes);
    if (worker_.Full()) worker_.HandOn();
  }
  // Waits for the bytes handed on; the digest of every byte added since
  // the start or the last Reset.
  uint64_t Value();
  std::string Hex() { return DigestHex(Value()); }
  void Reset();
  // Tells the second thread to end once idle, without waiting for it (the
  // destructor waits): several digests let go of their threads together.
  void Stop() { worker_.Stop(); }

 private:
  ContentDigest digest_;  // of the bytes handed on: the worker's until they are all made
  BatchWorker worker_{[](void* digest, std::string_view bytes) {
                        static_cast<ContentDigest*>(digest)->Add(bytes);
                        return true;
                      },
                      &digest_};
};

// The digest of the file at path, read in blocks; "none" when there is no
// such file.
Failure DigestOfFile(const std::string& path, std::string& hex);
