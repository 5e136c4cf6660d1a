#include "journal/entry_hash.h"

#include <openssl/evp.h>

#include <cstdlib>

struct EntryHash::State {
  EVP_MD_CTX* context = nullptr;
};

namespace {

void Start(EVP_MD_CTX* context) {
  // Only a machine without memory fails here: nothing can go on without the hash.
  if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) std::abort();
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
  static const char hex[] = "0123456789abcdef";
  std::string text(size * 2, '0');
  for (unsigned int i = 0; i < size; ++i) {
    text[2 * i] = hex[value[i] >> 4];
    text[2 * i + 1] = hex[value[i] & 15];
  }
  return text;
}

void EntryHash::Reset() { Start(state_->context); }

std::string HashHex(std::string_view bytes) {
  EntryHash h;
  h.Add(bytes);
  return h.Hex();
}

bool IsHashText(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}
