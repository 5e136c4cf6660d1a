// The text operations that write: text, lines and the program's number
// forms (records/text_stream.h).
#include "records/text_stream.h"

#include "base/pending_error.h"
#include "numbers/number_forms.h"

void WriteText(TextStream& s, std::string_view text) { s.PutBytes(text); }

void WriteWhole(TextStream& s, int64_t n) {
  // With an error already pending, nothing is formatted or put; the other number writers that
  // return nothing begin with the same test.
  if (ErrorPending()) return;
  char text[FormBufferSize];
  s.PutBytes(std::string_view(text, IntegerChars(n, text)));
}

void WriteExponent(TextStream& s, long double x) {
  if (ErrorPending()) return;
  char text[FormBufferSize];
  s.PutBytes(std::string_view(text, ExponentChars(x, text)));
}

// There is no test for a pending error here, so the form is made and its length returned either
// way. The length counts the form alone, without a line end, and memo may be null.
size_t PutExponentLine(TextStream& s, const Real6& x, ShareMemo* memo) {
  // When the stream gives room, the form is made straight in it and LineMade is then told its
  // length; a null means the form goes into the local buffer and out through WriteLine.
  char* to = s.LineRoom(FormBufferSize);
  char text[FormBufferSize];
  const size_t n = memo != nullptr ? memo->ExponentChars(x, to != nullptr ? to : text)
                                   : ExponentChars(x, to != nullptr ? to : text);
  if (to != nullptr)
    s.LineMade(n);
  else
    WriteLine(s, std::string_view(text, n));
  return n;
}

void WriteExponent(TextStream& s, const Real6& x) {
  if (ErrorPending()) return;
  char text[FormBufferSize];
  s.PutBytes(std::string_view(text, ExponentChars(x, text)));
}

void WriteFixed(TextStream& s, long double x, int decimals) {
  if (ErrorPending()) return;
  char text[FormBufferSize];
  s.PutBytes(std::string_view(text, FixedChars(x, decimals, text)));
}

void WriteFixed(TextStream& s, const Real6& x, int decimals) {
  if (ErrorPending()) return;
  char text[FormBufferSize];
  s.PutBytes(std::string_view(text, FixedChars(x, decimals, text)));
}

void EndLine(TextStream& s) { s.PutBytes("\r\n"); }

void WriteLine(TextStream& s, std::string_view text) { s.PutLine(text); }

void WritePieces(TextStream& s, std::initializer_list<std::string_view> pieces) { s.PutPieces(pieces); }
