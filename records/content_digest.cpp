#include "records/content_digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/dos_error.h"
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
  int fd = Retried([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) {
    if (errno == ENOENT) {
      hex = "none";
      return {};
    }
    return {ErrorNumberFor(errno), path, "open"};
  }
  ContentDigest digest;
  std::string block(64 * 1024, '\0');
  for (;;) {
    ssize_t n = Retried([&] { return static_cast<int>(::read(fd, block.data(), block.size())); });
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return {err == EIO ? 30 : ErrorNumberFor(err), path, "read"};
    }
    if (n == 0) break;
    digest.Add(std::string_view(block.data(), static_cast<size_t>(n)));
  }
  ::close(fd);
  hex = digest.Hex();
  return {};
}
