// Any bytes as a number word: the readers must refuse or accept without a
// fault, and what they accept must write and read back consistently.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

#include "numbers/number_forms.h"
#include "numbers/real6.h"

namespace {

void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: \"%s\"\n", what, text.c_str());
  std::abort();
}

bool OnlyNumberCharacters(const std::string& s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'E' || c == ' ')) return false;
  return true;
}

// The word of an exponent form as the readers see it: without the blank in the sign place.
std::string_view Word(const std::string& text) {
  std::string_view w = text;
  if (!w.empty() && w.front() == ' ') w.remove_prefix(1);
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view word(reinterpret_cast<const char*>(data), size);

  if (std::optional<int32_t> n = ParseWholeWord(word)) {
    const std::string text = IntegerForm(*n);
    if (ParseWholeWord(text) != n) Fail("integer form does not read back", text);
  }

  std::optional<long double> x = ParseRealWord(word);
  if (!x) return 0;
  (void)RoundedToInt32(*x);
  (void)TruncatedToInt32(*x);
  const int decimals = size > 0 ? data[0] % 19 : 0;
  for (int n : {0, 3, decimals}) {
    const std::string fixed = FixedForm(*x, n);
    if (fixed.empty() || !OnlyNumberCharacters(fixed)) Fail("fixed form", fixed);
  }
  if (ExponentForm(*x).size() != 23) Fail("exponent form of the word's value", ExponentForm(*x));

  std::optional<Real6> stored = TryToReal6(*x);
  if (!stored) return 0;
  const long double value = stored->Value();
  const std::string text = ExponentForm(value);
  if (text.size() != 23) Fail("exponent form of a stored value", text);
  std::optional<long double> back = ParseRealWord(Word(text));
  if (!back) Fail("exponent form refused", text);
  std::optional<Real6> again = TryToReal6(*back);
  if (!again || again->bytes != stored->bytes) Fail("exponent form stores differently", text);
  for (int n : {0, 3, decimals}) (void)FixedForm(value, n);
  return 0;
}
