// What the units of the text streams share among themselves (not for use
// outside records/): the bytes that mean something to the text operations,
// the limits of a number word, a short copy, and where a failure is noted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct StreamFailure;

inline constexpr int EndOfText = 26;  // Ctrl-Z

// The longest number words; the bytes beyond stay unread.
inline constexpr size_t WholeWordLimit = 32;
inline constexpr size_t RealWordLimit = 64;

// A stream used in a direction it was not opened for (or not opened at all).
inline constexpr int NotOpenError = 103;

// The failure LastStreamFailure gives from now on (records/text_stream.h).
void NoteStreamFailure(const StreamFailure& failure);

// Copies n <= 64 bytes as two overlapping pieces of a fixed size, without a
// call.
inline void CopyShort(char* to, const char* from, size_t n) {
  auto pieces = [&](auto piece) {
    constexpr size_t size = sizeof piece;
    std::memcpy(&piece, from, size);
    decltype(piece) tail;
    std::memcpy(&tail, from + n - size, size);
    std::memcpy(to, &piece, size);
    std::memcpy(to + n - size, &tail, size);
  };
  struct Sixteen {
    char bytes[16];
  };
  struct ThirtyTwo {
    char bytes[32];
  };
  if (n >= 32)
    pieces(ThirtyTwo{});
  else if (n >= 16)
    pieces(Sixteen{});
  else if (n >= 8)
    pieces(uint64_t{});
  else if (n >= 4)
    pieces(uint32_t{});
  else
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
}
