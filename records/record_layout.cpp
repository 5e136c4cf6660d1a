#include "records/record_layout.h"

#include "console/io_error.h"

std::string RecordPath(std::string_view name) { return std::string(RecordsDirectory) + "/" + std::string(name); }

std::string ReadNameLine(TextStream& s, const Where& where) {
  std::string text = ReadText(s, 255);
  SkipLine(s);
  CheckError(where);
  return text;
}

int32_t ReadWholeLine(TextStream& s, const Where& where) {
  int32_t n = ReadWhole(s);
  SkipLine(s);
  CheckError(where);
  return n;
}

Real6 ReadRealLine(TextStream& s, const Where& where) {
  long double x = ReadReal(s);
  SkipLine(s);
  CheckError(where);
  return ToReal6(x, where);
}

void SkipSeparatorLine(TextStream& s, const Where& where) {
  SkipLine(s);
  CheckError(where);
}

bool NoMoreBlocks(TextStream& s, const Where& where) {
  bool end = AtEnd(s);
  CheckError(where);
  return end;
}

void WriteNameLine(TextStream& s, std::string_view text, const Where& where) {
  WriteText(s, text);
  EndLine(s);
  CheckError(where);
}

void WriteIntegerLine(TextStream& s, int64_t n, const Where& where) {
  WriteWhole(s, n);
  EndLine(s);
  CheckError(where);
}

void WriteExponentLine(TextStream& s, long double x, const Where& where) {
  WriteExponent(s, x);
  EndLine(s);
  CheckError(where);
}

void WriteFixedLine(TextStream& s, long double x, int decimals, const Where& where) {
  WriteFixed(s, x, decimals);
  EndLine(s);
  CheckError(where);
}

void WriteSeparatorLine(TextStream& s, const Where& where) {
  EndLine(s);
  CheckError(where);
}
