#include "journal/entry_hash.h"

// The SHA-256 functions themselves, not the provider interface: looking a
// digest up through the providers starts the whole provider machinery at
// the first hash of every run (some millions of instructions, a good part
// of a small record's sale), and the functions are the same code the
// provider's SHA-256 runs (with the processor's SHA instructions where it
// has them).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <cstdlib>

struct EntryHash::State {
  SHA256_CTX context;
};

namespace {

void Start(SHA256_CTX& context) {
  if (SHA256_Init(&context) != 1) std::abort();  // it cannot fail
}

void HexOf(const unsigned char* value, unsigned int size, char* text) {
  static const char hex[] = "0123456789abcdef";
  for (unsigned int i = 0; i < size; ++i) {
    text[2 * i] = hex[value[i] >> 4];
    text[2 * i + 1] = hex[value[i] & 15];
  }
}

}  // namespace

EntryHash::EntryHash() : state_(std::make_unique<State>()) { Start(state_->context); }

EntryHash::~EntryHash() = default;

void EntryHash::Add(std::string_view bytes) {
  if (!bytes.empty()) SHA256_Update(&state_->context, bytes.data(), bytes.size());
}

std::string EntryHash::Hex() const {
  // A copy is finished, so that the hash can go on.
  SHA256_CTX copy = state_->context;
  unsigned char value[SHA256_DIGEST_LENGTH];
  SHA256_Final(value, &copy);
  std::string text(2 * SHA256_DIGEST_LENGTH, '0');
  HexOf(value, SHA256_DIGEST_LENGTH, text.data());
  return text;
}

bool EntryHash::EndsAs(std::string_view hex) {
  unsigned char value[SHA256_DIGEST_LENGTH];
  SHA256_Final(value, &state_->context);
  char text[2 * SHA256_DIGEST_LENGTH];
  HexOf(value, SHA256_DIGEST_LENGTH, text);
  return hex == std::string_view(text, sizeof text);
}

void EntryHash::Reset() { Start(state_->context); }

std::string HashHex(std::string_view bytes) {
  EntryHash h;
  h.Add(bytes);
  return h.Hex();
}

bool IsHashText(std::string_view text) {
  if (text.size() != 64) return false;
  // Every digit looked at, without a branch for each: a loop the compiler
  // can do many digits at a time.
  bool hex = true;
  for (char c : text) hex &= (c >= '0' && c <= '9') | (c >= 'a' && c <= 'f');
  return hex;
}
