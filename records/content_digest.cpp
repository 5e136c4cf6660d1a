/*
 * Computes a digest piece by piece with one of two algorithms and checks files against a digest's
 * text. The kind fixed at construction decides which state Add feeds and Hex prints. FileHasDigest
 * takes the kind from the expected text and has DigestOfFile stream the file through a
 * ContentDigest, so both sides are compared as text.
 */
#include "records/content_digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/dos_error.h"
#include "files/file_calls.h"
#include "files/file_io.h"

std::optional<DigestKind> DigestKindOf(std::string_view hex) {
  // Capitals are refused because Hex writes lowercase and the comparison is character for
  // character.
  if (hex.size() != 16 && hex.size() != 32) return std::nullopt;
  for (char c : hex)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  return hex.size() == 16 ? DigestKind::Fnv1a64 : DigestKind::Xxh3x128;
}

ContentDigest::ContentDigest(DigestKind kind) : kind_(kind) {
  if (kind_ == DigestKind::Xxh3x128) XXH3_128bits_reset(&xxh_);
}

ContentDigest::ContentDigest(const ContentDigest& other) : kind_(other.kind_), fnv_(other.fnv_) {
  XXH3_copyState(&xxh_, &other.xxh_);
}

ContentDigest& ContentDigest::operator=(const ContentDigest& other) {
  kind_ = other.kind_;
  fnv_ = other.fnv_;
  XXH3_copyState(&xxh_, &other.xxh_);
  return *this;
}

void ContentDigest::Add(std::string_view bytes) {
  if (kind_ == DigestKind::Xxh3x128) {
    (void)XXH3_128bits_update(&xxh_, bytes.data(), bytes.size());
    return;
  }
  uint64_t h = fnv_;
  // Unsigned, so that byte 0xE9 is mixed in as 233 and not sign-extended over the upper bits.
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  fnv_ = h;
}

namespace {

void PutHex(uint64_t value, char* out) {
  static const char digits[] = "0123456789abcdef";
  // Filled from the last digit back: 0x1F puts f at 15, 1 at 14 and zeros before them. Exactly 16
  // characters are written, with no terminator.
  for (int i = 15; i >= 0; --i) {
    out[i] = digits[value & 15];
    value >>= 4;
  }
}

}  // namespace

std::string ContentDigest::Hex() const {
  if (kind_ == DigestKind::Fnv1a64) {
    std::string hex(16, '0');
    PutHex(fnv_, hex.data());
    return hex;
  }
  const XXH128_hash_t h = XXH3_128bits_digest(&xxh_);
  std::string hex(32, '0');
  PutHex(h.high64, hex.data());
  PutHex(h.low64, hex.data() + 16);
  return hex;
}

Failure DigestOfFile(const std::string& path, std::string& hex, DigestKind kind) {
  int fd = -1;
  if (auto e = OpenFile(path, O_RDONLY | O_CLOEXEC, fd)) {
    // Needs errno as the failed open left it, so no other call may come between.
    if (errno == ENOENT) {
      hex = "none";
      return {};
    }
    return e;
  }
  ContentDigest digest(kind);
  std::string block(64 * 1024, '\0');
  for (;;) {
    size_t n = 0;
    if (auto e = ReadSome(fd, block.data(), block.size(), n, path)) {
      (void)CloseFile(fd);
      return e;
    }
    // An empty file ends here at once and gets the digest of no bytes, which differs from "none".
    if (n == 0) break;
    digest.Add(std::string_view(block.data(), n));
  }
  (void)CloseFile(fd);
  hex = digest.Hex();
  return {};
}

Failure FileHasDigest(const std::string& path, std::string_view hex, bool& same) {
  const std::optional<DigestKind> kind = DigestKindOf(hex);
  std::string found;
  if (auto e = DigestOfFile(path, found, kind.value_or(DigestKind::Xxh3x128))) return e;
  same = found == hex;
  return {};
}
