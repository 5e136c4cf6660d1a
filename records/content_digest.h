// The digest of a record's content: 64-bit FNV-1a over its bytes, written as
// 16 lowercase hex digits. It tells whether a record is byte for byte the
// content an operation read or wrote; it is no protection against anyone
// who wants to forge a record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
// The digest of the file at path, read in blocks; "none" when there is no
// such file.
JournalError DigestOfFile(const std::string& path, std::string& hex);
