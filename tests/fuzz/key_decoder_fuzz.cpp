// Any bytes from a terminal, read in pieces of any size: the device reads
// whatever the terminal has sent so far, so where one read ends must not
// change the keys. The bytes are decoded whole and in pieces (sizes chosen
// by the first input byte, each piece within the wait of the one before),
// and both must give the same keys, hold nothing once the wait has passed,
// and give no more keys than there were bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "console/key_decoder.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

std::vector<KeyEvent> Decode(std::string_view bytes, uint32_t seed) {
  // A terminal entry with a one-byte key and a key the PC lacks, beside the
  // known table.
  static const std::vector<KeySequence> terminal = {{"\177", {KeyAction::Backspace}},
                                                    {"\033Ou", {KeyAction::None}},
                                                    {"\033[25~", {KeyAction::Key, KeyName::F1, Modifier::Shifted}}};
  KeyDecoder decoder(terminal);
  std::vector<KeyEvent> events;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t size = bytes.size() - at;
    if (seed != 0) {
      seed = seed * 1103515245u + 12345u;
      size = std::min<size_t>(size, 1 + (seed >> 16) % 7);
    }
    decoder.Take(bytes.substr(at, size), static_cast<int64_t>((seed >> 8) % (KeyDecoder::EscapeWaitMs + 1)));
    at += size;
    for (const KeyEvent& e : decoder.TakeEvents()) events.push_back(e);
  }
  decoder.Expire();
  if (decoder.Holding()) Fail("bytes held after the wait has passed");
  for (const KeyEvent& e : decoder.TakeEvents()) events.push_back(e);
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<KeyEvent> whole = Decode(bytes, 0);
  std::vector<KeyEvent> pieces = Decode(bytes, 1u + data[0]);
  if (whole.size() > bytes.size()) Fail("more keys than bytes");
  if (whole != pieces) Fail("the keys depend on where a read ends");
  return 0;
}
