// The digest of a record's content: 64-bit FNV-1a over its bytes, written as
// 16 lowercase hex digits. It tells whether a record is byte for byte the
// content an operation read or wrote; it is no protection against anyone
// who wants to forge a record.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "records/beside_thread.h"

struct JournalError;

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
// blocks, and each full block is digested on a second thread while the
// caller goes on; at most two blocks are held. Bytes that never fill a block
// are digested on the caller's thread, and so is everything when no thread
// can be started. The value is ContentDigest's for the same bytes.
class StreamDigest {
 public:
  StreamDigest() = default;
  StreamDigest(const StreamDigest&) = delete;
  StreamDigest& operator=(const StreamDigest&) = delete;
  ~StreamDigest();

  void Add(std::string_view bytes);
  // Waits for the blocks handed on; the digest of every byte added since
  // the start or the last Reset.
  uint64_t Value();
  std::string Hex() { return DigestHex(Value()); }
  void Reset();
  // Tells the second thread to end once idle, without waiting for it (the
  // destructor waits): several digests let go of their threads together.
  // Nothing may be added after.
  void Stop();

 private:
  static constexpr size_t BlockSize = 256 * 1024;
  std::string block_;          // the bytes not yet handed on
  ContentDigest digest_;       // the digest of the bytes handed on (the worker's)
  std::string handed_;         // the block the worker digests; empty when it is idle
  bool stop_ = false;
  bool noThread_ = false;      // a thread could not be started
  std::mutex mutex_;
  std::condition_variable changed_;
  BesideThread worker_;
  void HandOn();
  void WaitIdle();
  void Work();
};
// The digest of the file at path, read in blocks; "none" when there is no
// such file.
JournalError DigestOfFile(const std::string& path, std::string& hex);
