#include "records/content_digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "records/journal.h"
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

StreamDigest::~StreamDigest() {
  if (!worker_.joinable()) return;
  Stop();
  worker_.join();
}

void StreamDigest::Stop() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
}

void StreamDigest::Add(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t n = std::min(bytes.size(), BlockSize - block_.size());
    block_.append(bytes.data(), n);
    bytes.remove_prefix(n);
    if (block_.size() == BlockSize) HandOn();
  }
}

void StreamDigest::HandOn() {
  if (!worker_.joinable() && !noThread_) {
    try {
      worker_ = BesideThread([this] { Work(); });
    } catch (const std::system_error&) {
      noThread_ = true;
    }
  }
  if (noThread_) {
    digest_.Add(block_);
    block_.clear();
    return;
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return handed_.empty(); });
    handed_.swap(block_);
  }
  changed_.notify_all();
  block_.clear();
}

void StreamDigest::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || !handed_.empty(); });
    if (handed_.empty()) return;  // stopped
    // The block is the worker's until it is empty again: digested unlocked.
    lock.unlock();
    ContentDigest d = digest_;
    d.Add(handed_);
    lock.lock();
    digest_ = d;
    handed_.clear();
    changed_.notify_all();
  }
}

void StreamDigest::WaitIdle() {
  if (!worker_.joinable()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return handed_.empty(); });
}

uint64_t StreamDigest::Value() {
  WaitIdle();
  ContentDigest d = digest_;
  d.Add(block_);
  return d.Value();
}

void StreamDigest::Reset() {
  WaitIdle();
  digest_ = ContentDigest{};
  block_.clear();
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

JournalError DigestOfFile(const std::string& path, std::string& hex) {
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
