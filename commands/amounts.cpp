#include "commands/amounts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "numbers/number_forms.h"

namespace {

// The digits and decimal exponent of x rounded to k significant digits, the
// way the C library rounds it: from the exact binary value, ties to even.
struct Digits {
  std::string digits;  // k digits, the first not 0
  int exponent = 0;    // x ~ d1.d2d3... x 10^exponent
};

Digits RoundedDigits(long double x, int k) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*Le", k - 1, fabsl(x));
  Digits d;
  const char* p = text;
  for (; *p != 'e'; ++p)
    if (*p != '.') d.digits.push_back(*p);
  d.exponent = std::atoi(p + 1);
  return d;
}

// One unit more or less in the last of the digits (carrying through nines).
Digits Step(Digits d, int direction) {
  std::string& s = d.digits;
  if (direction > 0) {
    size_t i = s.size();
    while (i > 0 && s[i - 1] == '9') s[--i] = '0';
    if (i == 0) {
      s.insert(s.begin(), '1');
      s.pop_back();
      ++d.exponent;
    } else {
      ++s[i - 1];
    }
  } else {
    size_t i = s.size();
    while (i > 0 && s[i - 1] == '0') s[--i] = '9';
    if (i == 0) return Digits{};  // below the smallest: no such decimal
    --s[i - 1];
    if (s[0] == '0') {  // 10...0 - 1 unit = 9...9 with one digit less in front
      s.erase(s.begin());
      s.push_back('9');
      --d.exponent;
    }
  }
  return d;
}

// The digits as a plain decimal without exponent: "33.333", "0.0025", "1200".
std::string PlainDecimal(const Digits& d, bool negative) {
  std::string s = d.digits;
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  std::string out = negative ? "-" : "";
  const int point = d.exponent + 1;  // digits before the point
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += s;
  } else if (static_cast<size_t>(point) >= s.size()) {
    out += s;
    out.append(static_cast<size_t>(point) - s.size(), '0');
  } else {
    out += s.substr(0, static_cast<size_t>(point));
    out += '.';
    out += s.substr(static_cast<size_t>(point));
  }
  return out;
}

// Whether the reader takes the text back as exactly x.
bool ReadsBackAs(const std::string& text, const Real6& x) {
  std::optional<long double> v = ParseRealWord(text);
  if (!v) return false;
  std::optional<Real6> stored = TryToReal6(*v);
  return stored && *stored == x;
}

}  // namespace

std::string ShortestDecimal(const Real6& x) {
  const long double v = x.Value();
  if (v == 0) return "0";
  const bool negative = v < 0;
  // 40 significant bits always come back from 13 digits; the reader's own
  // rounding (half up at the 40th bit) makes the interval of a value
  // lopsided at a power of two, so the neighbours of the nearest decimal are
  // tried too.
  for (int k = 1; k <= 20; ++k) {
    const Digits nearest = RoundedDigits(v, k);
    std::string text = PlainDecimal(nearest, negative);
    if (ReadsBackAs(text, x)) return text;
    for (int direction : {-1, 1}) {
      const Digits other = Step(nearest, direction);
      if (other.digits.empty()) continue;
      text = PlainDecimal(other, negative);
      if (ReadsBackAs(text, x)) return text;
    }
  }
  return PlainDecimal(RoundedDigits(v, 21), negative);  // not reached for a stored value
}

std::string CrownsText(long double x) {
  // Hundredths of a stored value are exact in extended precision: 40
  // significant bits times 100 (7 bits) fit in the 64-bit mantissa.
  long double cents = roundl(x * 100.0L);  // half away from zero
  if (cents == 0) return "0.00";
  const bool negative = cents < 0;
  char digits[128];
  std::snprintf(digits, sizeof digits, "%.0Lf", fabsl(cents));  // exact: an integer
  // Built by appending: "-", the crowns (at least one digit), ".", the haler.
  const std::string whole = digits;
  const std::string padded = whole.size() < 3 ? std::string(3 - whole.size(), '0') + whole : whole;
  std::string s = negative ? "-" : "";
  s.append(padded, 0, padded.size() - 2);
  s += '.';
  s.append(padded, padded.size() - 2, 2);
  return s;
}

std::string CrownsText(const Real6& x) { return CrownsText(x.Value()); }

std::string PiecesText(const Real6& x) {
  std::string s = FixedForm(x.Value(), 0);
  if (!s.empty() && s[0] == ' ') s.erase(0, 1);
  return s;
}

std::string ShareSumText(long double sum) {
  std::string s = FixedForm(sum, 6);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

bool SharesSumToHundred(long double sum) { return fabsl(sum - 100.0L) <= 1e-6L; }
