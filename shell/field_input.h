// The one-row input field through which every value is typed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class FieldKind { Text, Whole, Real };

struct FieldValue {
  std::string text;        // FieldKind::Text
  int32_t whole = 0;       // FieldKind::Whole
  long double real = 0;    // FieldKind::Real
};

// Reads one value in the field (left..right, row) typed in the input colour.
// A refused number shows the error message in red for 999 ms and asks again.
// `accept`, when given, may refuse a number the reading took (it then takes the
// same refusal path). Leaves the active window set to the field and the
// background black.
using FieldCheck = bool (*)(const FieldValue&);
FieldValue FieldInput(int left, int right, int row, int inputColor, FieldKind kind,
                      std::string_view errorMessage = {}, FieldCheck accept = nullptr);
