// The digest of a record's content and of a journal entry's bytes. It tells
// whether a record is byte for byte the content an operation read or wrote,
// and whether an entry is whole; it is no protection against anyone who
// wants to forge a record.
//
// A digest made now is XXH3-128, written as 32 lowercase hex digits; the
// journals of earlier versions hold 64-bit FNV-1a digests, 16 hex digits.
// Both are read: a digest is compared with one made by the algorithm it was
// made with (DigestKindOf its text).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#define XXH_STATIC_LINKING_ONLY  // the state held by value
#include <xxhash.h>

#include "base/failure.h"

enum class DigestKind { Fnv1a64, Xxh3x128 };

// The kind of a digest's text by its length (16 or 32 hex digits); nothing
// for any other text.
std::optional<DigestKind> DigestKindOf(std::string_view hex);

class ContentDigest {
 public:
  explicit ContentDigest(DigestKind kind = DigestKind::Xxh3x128);
  ContentDigest(const ContentDigest& other);
  ContentDigest& operator=(const ContentDigest& other);

  void Add(std::string_view bytes);
  // The digest of every byte added, as text: 32 or 16 lowercase hex digits.
  std::string Hex() const;
  DigestKind Kind() const { return kind_; }

 private:
  DigestKind kind_;
  uint64_t fnv_ = 14695981039346656037ULL;
  XXH3_state_t xxh_;
};

// The digest of the file at path, read in blocks; "none" when there is no
// such file.
Failure DigestOfFile(const std::string& path, std::string& hex, DigestKind kind = DigestKind::Xxh3x128);
// Whether the file at path has the digest hex ("none": it does not exist),
// by the algorithm hex was made with; a hex of neither kind matches nothing.
Failure FileHasDigest(const std::string& path, std::string_view hex, bool& same);
