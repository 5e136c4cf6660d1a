/*
 * Ties the record's text functions to the runtime error stop. Each wrapper makes one call on the
 * stream, then lets CheckError end the program if that call left an error pending, so a caller
 * gets a value only after a clean check. They pass on the caller's location, so the stop names the
 * screen's call.
 */
#include "shell/record_lines.h"

#include "records/record_layout.h"
#include "shell/runtime_error.h"

std::string ReadNameLine(TextStream& s, const Where& where) {
  std::string text = ReadNameText(s);
  CheckError(where);
  return text;
}

void ReadNameLine(TextStream& s, std::string& into, const Where& where) {
  ReadNameText(s, into);
  CheckError(where);
}

int32_t ReadWholeLine(TextStream& s, const Where& where) {
  int32_t n = ReadWholeText(s);
  CheckError(where);
  return n;
}

Real6 ReadRealLine(TextStream& s, const Where& where) {
  Real6 x;
  const bool fits = ReadReal6Text(s, x);
  // The pending error goes first, so it stops with its own number; 205 is left for a word that
  // only fails to fit.
  CheckError(where);
  if (!fits) StopTooLargeWord(where);
  return x;
}

// Differs from ReadRealLine only in handing on the caller's memo.
Real6 ReadShareLine(TextStream& s, ShareMemo& memo, const Where& where) {
  Real6 x;
  const bool fits = ReadReal6Text(s, x, &memo);
  CheckError(where);
  if (!fits) StopTooLargeWord(where);
  return x;
}

void SkipSeparatorLine(TextStream& s, const Where& where) {
  SkipSeparator(s);
  CheckError(where);
}

bool NoMoreBlocks(TextStream& s, const Where& where) {
  // The answer is returned only after the check, so a failed read never passes for an end.
  bool end = AtRecordEnd(s);
  CheckError(where);
  return end;
}

void WriteNameLine(TextStream& s, std::string_view text, const Where& where) {
  WriteNameText(s, text);
  CheckError(where);
}

void WriteIntegerLine(TextStream& s, int64_t n, const Where& where) {
  WriteWholeText(s, n);
  CheckError(where);
}

void WriteExponentLine(TextStream& s, long double x, const Where& where) {
  WriteExponentText(s, x);
  CheckError(where);
}

void WriteExponentLine(TextStream& s, const Real6& x, const Where& where) {
  WriteExponentText(s, x);
  CheckError(where);
}

void WriteFormLine(TextStream& s, std::string_view form, const Where& where) {
  WriteLine(s, form);
  CheckError(where);
}

void WriteFixedLine(TextStream& s, long double x, int decimals, const Where& where) {
  WriteFixedText(s, x, decimals);
  CheckError(where);
}

void WriteSeparatorLine(TextStream& s, const Where& where) {
  WriteSeparator(s);
  CheckError(where);
}
