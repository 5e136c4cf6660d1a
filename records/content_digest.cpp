#include "records/content_digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/dos_error.h"
#include "files/file_calls.h"
#include "files/file_io.h"
#include "records/text_stream.h"

void ContentDigest::Add(std::string_view bytes) {
  uint64_t h = h_;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  h_ = h;
}

std::string ContentDigest::Hex() const { return DigestHex(h_); }

uint64_t StreamDigest::Value() {
  worker_.Finish();
  return digest_.Value();
}

void StreamDigest::Reset() {
  worker_.Finish();
  digest_ = ContentDigest{};
}

std::string DigestHex(uint64_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string hex(16, '0');
  for (int i = 15; i >= 0; --i) {
    hex[static_cast<size_t>(i)] = digits[value & 15];
    value >>= 4;
  }
  return hex;
}

Failure DigestOfFile(const std::string& path, std::string& hex) {
  int fd = -1;
  if (auto e = OpenFile(path, O_RDONLY | O_CLOEXEC, fd)) {
    if (errno == ENOENT) {
      hex = "none";
      return {};
    }
    return e;
  }
  ContentDigest digest;
  std::string block(64 * 1024, '\0');
  for (;;) {
    size_t n = 0;
    if (auto e = ReadSome(fd, block.data(), block.size(), n, path)) {
      (void)CloseFile(fd);
      return e;
    }
    if (n == 0) break;
    digest.Add(std::string_view(block.data(), n));
  }
  (void)CloseFile(fd);
  hex = digest.Hex();
  return {};
}
