// The check of a journal entry and the links of the journal's chain: SHA-256
// (libcrypto), written as 64 lowercase hex digits. Unlike a record's digest
// (records/content_digest.h) it cannot be forged: nobody finds other bytes
// with the same hash, so an entry whose hash the next entry names is the very
// entry that was written.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class EntryHash {
 public:
  EntryHash();
  ~EntryHash();
  EntryHash(const EntryHash&) = delete;
  EntryHash& operator=(const EntryHash&) = delete;

  void Add(std::string_view bytes);
  // The hash of every byte added since the start or the last Reset; the
  // hash goes on from there (Hex does not end it).
  std::string Hex() const;
  void Reset();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The hash of bytes at once.
std::string HashHex(std::string_view bytes);

// Whether text is a hash as written (64 lowercase hex digits).
bool IsHashText(std::string_view text);
