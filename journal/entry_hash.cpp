#include "journal/entry_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdlib>

struct EntryHash::State {
  EVP_MD_CTX* context = nullptr;
};

namespace {

// SHA-256 fetched once: a digest named at every start is looked up again
// under a lock shared by every thread.
const EVP_MD* Sha256() {
  static const EVP_MD* const md = [] {
    // Started without reading the system's configuration files: a hash
    // depends on nothing there, and reading them (several files, at the first
    // hash of every run) was a good part of a small record's sale.
    if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1) std::abort();
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return fetched != nullptr ? fetched : EVP_sha256();
  }();
  return md;
}

void Start(EVP_MD_CTX* context) {
  // Only a machine without memory fails here: nothing can go on without the hash.
  if (EVP_DigestInit_ex(context, Sha256(), nullptr) != 1) std::abort();
}

void HexOf(const unsigned char* value, unsigned int size, char* text) {
  static const char hex[] = "0123456789abcdef";
  for (unsigned int i = 0; i < size; ++i) {
    text[2 * i] = hex[value[i] >> 4];
    text[2 * i + 1] = hex[value[i] & 15];
  }
}

}  // namespace

EntryHash::EntryHash() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  if (state_->context == nullptr) std::abort();
  Start(state_->context);
}

EntryHash::~EntryHash() { EVP_MD_CTX_free(state_->context); }

void EntryHash::Add(std::string_view bytes) {
  if (!bytes.empty()) EVP_DigestUpdate(state_->context, bytes.data(), bytes.size());
}

std::string EntryHash::Hex() const {
  // A copy is finished, so that the hash can go on.
  EVP_MD_CTX* copy = EVP_MD_CTX_new();
  if (copy == nullptr || EVP_MD_CTX_copy_ex(copy, state_->context) != 1) std::abort();
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(copy, value, &size);
  EVP_MD_CTX_free(copy);
  std::string text(size * 2, '0');
  HexOf(value, size, text.data());
  return text;
}

bool EntryHash::EndsAs(std::string_view hex) {
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(state_->context, value, &size);
  char text[2 * EVP_MAX_MD_SIZE];
  HexOf(value, size, text);
  return hex == std::string_view(text, 2 * size);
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
