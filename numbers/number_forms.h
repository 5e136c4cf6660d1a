// The text forms of numbers (the words they are read from: numbers/number_words.h).
//
// Pure functions: the streams and the screen both use them, so that one value
// always gives the same characters.
//
//   IntegerForm(-5)            -> "-5"
//   ExponentForm(25)           -> " 2.50000000000000E+0001"   (23 characters)
//   ExponentForm(-5)           -> "-5.00000000000000E+0000"
//   FixedForm(25, 3)           -> "25.000"
//   FixedForm(2.5, 0)          -> "3"        FixedForm(-2.5, 0) -> "-3"
//   FixedForm(0.0006, 3)       -> "0.001"    FixedForm(-0.4, 0) -> "-0"
//   FixedForm(1e37, 0)         -> " 1.00000000000000000E+0037"   (26 characters)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "numbers/number_words.h"
#include "numbers/real6.h"

// The characters of the forms below can also be written into a buffer of
// FormBufferSize bytes, without a string: the count of characters is
// returned (the bytes of the buffer after them may have been written too).
inline constexpr size_t FormBufferSize = 64;

// The decimal digits without leading zeros, "-" in front of a negative value.
std::string IntegerForm(int64_t n);
size_t IntegerChars(int64_t n, char* out);
// 15 significant digits, sign place, "E", sign and four exponent digits.
std::string ExponentForm(long double x);
size_t ExponentChars(long double x, char* out);
size_t ExponentChars(const Real6& x, char* out);  // the same as for x.Value()
std::string ExponentForm(const Real6& x);
// Fixed form with n decimals (0 to 18); from 10^36 on, the 26-character
// exponent layout with 18 significant digits.
std::string FixedForm(long double x, int decimals);
size_t FixedChars(long double x, int decimals, char* out);
size_t FixedChars(const Real6& x, int decimals, char* out);  // the same as for x.Value()

// The forms and readings of the values a caller meets again and again (a
// record's shares, which repeat from author to author), each kept in one of
// a few places chosen by its bytes, so that a value met again is not
// expanded, nor a word parsed, again: the same characters and the same
// reading as the functions above give, which they depend on alone. The
// callers keep balances, each met once, out of it. (About 18 KiB.)
class ShareMemo {
 public:
  size_t ExponentChars(const Real6& x, char* out);                          // as ::ExponentChars
  Real6Reading ParseRealWordToReal6(std::string_view word, Real6& into);    // as ::ParseRealWordToReal6

 private:
  static constexpr int kPlaceBits = 8;
  struct Form {
    uint64_t bytes = ~uint64_t{0};  // no value: a Real6 has six bytes
    uint64_t text[3];
  };
  struct Reading {
    uint64_t first = 0, middle = 0, last = 0;
    size_t size = 0;  // no word: the words kept have 8 to 24 bytes
    Real6 value;
    Real6Reading reading = Real6Reading::Refused;
  };
  std::array<Form, size_t{1} << kPlaceBits> forms_;
  std::array<Reading, size_t{1} << kPlaceBits> readings_;
};

// The two conversions of a real to a 32-bit signed integer (out-of-range
// values are clamped to the 32-bit range):
// rounded to the nearest whole number, a tie to the even neighbour (2.5 -> 2);
int32_t RoundedToInt32(long double x);
// truncated toward zero (9.99 -> 9, -0.5 -> 0).
int32_t TruncatedToInt32(long double x);
// The decimal text of a 32-bit signed integer: the same characters as IntegerForm.
std::string IntegerText(int32_t n);
