/*
 * Turns single lines of a record into values and back, and walks a whole record on top of those
 * line functions. The line functions pair a value with the end of its line, so each call starts
 * where the last one stopped, and they leave errors pending. RecordReader checks for a pending
 * error after every step and keeps the first failure in error_. Header must come first, then
 * NextAuthor until it gives nothing; line_ and done_ carry the position between calls.
 */
#include "records/record_layout.h"

#include "base/pending_error.h"

std::string RecordPath(std::string_view name) { return std::string(RecordsDirectory) + "/" + std::string(name); }

std::string ReadNameText(TextStream& s) {
  std::string text;
  ReadNameText(s, text);
  return text;
}

void ReadNameText(TextStream& s, std::string& into) { ReadTextLine(s, into, 255); }

int32_t ReadWholeText(TextStream& s) {
  // The value is held while the rest of its line is skipped, so the next read begins on a fresh
  // line.
  int32_t n = ReadWhole(s);
  SkipLine(s);
  return n;
}

long double ReadRealText(TextStream& s) {
  long double x = ReadReal(s);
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

void WriteSeparator(TextStream& s) { EndLine(s); }

// ---------------------------------------------------------------------------
// RecordReader
// ---------------------------------------------------------------------------

RecordReader::RecordReader(std::string path) {
  // Copied before the move below, which may leave path empty; errors need it later.
  error_.path = path;
  stream_.Bind(std::move(path));
}

bool RecordReader::Failed(const char* item) {
  if (!ErrorPending()) return false;
  error_.code = TakeError();
  error_.line = line_;
  error_.item = item;
  done_ = true;
  stream_.Reset();
  return true;
}

bool RecordReader::Stored(long double x, Real6& into, const char* item) {
  if (std::optional<Real6> r = TryToReal6(x)) {
    into = *r;
    return true;
  }
  // TooLarge returns true, so this gives false after recording error 205.
  return !TooLarge(item);
}

bool RecordReader::TooLarge(const char* item) {
  // The old path is copied into the new error before the assignment replaces it.
  error_ = RecordError{205, error_.path, line_, item};
  done_ = true;
  stream_.Reset();
  return true;
}

std::optional<ProjectHeader> RecordReader::Header() {
  if (done_ || line_ != 0 || Failed("open")) return std::nullopt;
  stream_.OpenRead();
  if (Failed("open")) return std::nullopt;
  ProjectHeader header;
  line_ = 1;
  header.name = ReadNameText(stream_);
  if (Failed("project name")) return std::nullopt;
  line_ = 2;
  header.price = ReadWholeText(stream_);
  if (Failed("price")) return std::nullopt;
  line_ = 3;
  const long double sold = ReadRealText(stream_);
  if (Failed("pieces sold") || !Stored(sold, header.sold, "pieces sold")) return std::nullopt;
  return header;
}

std::optional<AuthorBlock> RecordReader::NextAuthor() {
  if (done_ || line_ == 0) return std::nullopt;
  // A block follows the header always, and after a block only when the
  // record does not end there.
  if (line_ > 3) {
    // After the header line_ is 3, so the first block is read without this question.
    const bool end = AtRecordEnd(stream_);
    if (Failed("end of record")) return std::nullopt;
    if (end) {
      done_ = true;
      stream_.Close();
      Failed("close");
      return std::nullopt;
    }
  }
  AuthorBlock author;
  author.line = ++line_;
  SkipSeparator(stream_);
  if (Failed("separator")) return std::nullopt;
  ++line_;
  author.name = ReadNameText(stream_);
  if (Failed("author name")) return std::nullopt;
  ++line_;
  bool fits = ReadReal6Text(stream_, author.share);
  // The pending error is checked first, so 205 is recorded only when the read itself succeeded.
  if (Failed("share") || (!fits && TooLarge("share"))) return std::nullopt;
  ++line_;
  fits = ReadReal6Text(stream_, author.balance);
  if (Failed("balance") || (!fits && TooLarge("balance"))) return std::nullopt;
  return author;
}
