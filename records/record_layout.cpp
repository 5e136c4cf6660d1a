/*
 * Each call handles one whole line and leaves the stream at the start of the next, so callers need
 * only keep to the record's line order.
 */
#include "records/record_layout.h"

std::string RecordPath(std::string_view name) { return std::string(RecordsDirectory) + "/" + std::string(name); }

std::string ReadNameText(TextStream& s) {
  std::string text;
  ReadNameText(s, text);
  return text;
}

void ReadNameText(TextStream& s, std::string& into) { ReadTextLine(s, into, 255); }

int32_t ReadWholeText(TextStream& s) {
  int32_t n = ReadWhole(s);
  SkipLine(s);
  return n;
}

long double ReadRealText(TextStream& s) {
  long double x = ReadReal(s);
  // Without this skip, the SkipSeparator after the pieces sold would take only this line's tail,
  // and the real separator would then be read as the author's name.
  SkipLine(s);
  return x;
}

bool ReadReal6Text(TextStream& s, Real6& into, ShareMemo* memo) { return ReadReal6Line(s, into, memo); }

void SkipSeparator(TextStream& s) { SkipLine(s); }

bool AtRecordEnd(TextStream& s) { return AtEnd(s); }

void WriteNameText(TextStream& s, std::string_view text) { WriteLine(s, text); }

void WriteWholeText(TextStream& s, int64_t n) {
  WriteWhole(s, n);
  EndLine(s);
}

void WriteExponentText(TextStream& s, long double x) {
  WriteExponent(s, x);
  EndLine(s);
}

void WriteExponentText(TextStream& s, const Real6& x) {
  WriteExponent(s, x);
  EndLine(s);
}

void WriteFixedText(TextStream& s, long double x, int decimals) {
  WriteFixed(s, x, decimals);
  EndLine(s);
}

// Ending the line with no value is enough, since SkipSeparator passes over the line unread.
void WriteSeparator(TextStream& s) { EndLine(s); }
