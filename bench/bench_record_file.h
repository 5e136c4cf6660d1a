// The record every benchmark of the record operations works on: n authors
// in the forms a sale writes (every number in exponent form), so that a sale
// leaves its size as it was. Shares repeat (50 values), balances are whole
// crowns.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "numbers/number_forms.h"

// Writes the record to path; false when the file cannot be made.
inline bool WriteBenchRecord(const std::string& path, int64_t n) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fputs("Velky projekt\r\n150\r\n0\r\n", f);
  for (int64_t i = 0; i < n; ++i) {
    std::string block = "\r\nAutor cislo " + std::to_string(i) + "\r\n" +
                        ExponentForm(static_cast<long double>(i % 50)) + "\r\n" +
                        ExponentForm(static_cast<long double>(i * 13 % 100000)) + "\r\n";
    std::fputs(block.c_str(), f);
  }
  return std::fclose(f) == 0;
}
