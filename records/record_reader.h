// The record reader: the one walk through a record file (records/
// record_layout.h has the layout), line by line with the text operations the
// screens read it with, telling every finding with its line.
//
//   RecordReader reader(RecordPath("ATLAS"));
//   if (auto header = reader.Header())
//     while (auto author = reader.NextAuthor()) ...;
//   if (reader.Error()) ... reader.Error().code, .line, .item
//   for (const RecordFinding& f : reader.Findings()) ...
//
// Error() is where the screens stop: a file that cannot be opened or read, a
// number word they refuse (106) or one too large for a Real6 (205). The walk
// ends there, and where the text ends inside the header or an author block;
// Header and NextAuthor give nothing from then on. Findings() is everything a
// person should hear about, errors and warnings alike, in the order of their
// lines, once the walk has ended: what a change would not keep (a name over
// 255 characters, bytes after the end-of-text mark), what the screens read
// otherwise than an editor shows it (a number on a later line than its own,
// text after a number on its line, LF alone in a record of CR LF lines, the
// bytes of UTF-8 letters, which they show as code page 437 graphics), and
// where the walk stopped.
//
// Lines are counted as an editor shows them: CR LF, CR alone and LF alone
// each end one. The screens read CR LF and CR alone as line ends, and LF
// alone too when the first line ends with LF alone (records/text_stream.h).
// A pending error found on entry is taken as the failure. The file is closed
// when the walk ends and when the reader goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "numbers/real6.h"
#include "records/text_stream.h"

struct RecordFinding {
  enum class Kind { Error, Warning };
  Kind kind;
  int line;             // 0 when it concerns the whole file
  std::string message;  // in the code page: names are quoted as they stand
};

struct ProjectHeader {
  std::string name;       // at most 255 characters, as the screens keep it
  size_t nameLength = 0;  // the characters of its line, as many as it has
  int32_t price = 0;      // Kc per piece, as a sale reads it: a whole number
  Real6 priceValue;       // the same as the view and the payout read it
  Real6 sold;             // pieces sold
  int line = 1;           // the line of the name
  int priceLine = 2, soldLine = 3;
};

struct AuthorBlock {
  std::string name;
  size_t nameLength = 0;
  Real6 share;            // percent
  Real6 balance;          // Kc
  int line = 0;           // the line of the separator that opens the block
  int nameLine = 0, shareLine = 0, balanceLine = 0;
};

class RecordReader {
 public:
  // The record file at path.
  explicit RecordReader(std::string path);
  // Bytes given by the caller (records/text_stream.h, OpenSource); path
  // names them in a failure.
  RecordReader(TextStream::ByteSource source, std::string path);
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;
  ~RecordReader();

  std::optional<ProjectHeader> Header();     // lines 1 to 3; call once, first
  std::optional<AuthorBlock> NextAuthor();   // nothing after the last block
  // The same into a block read before (its room kept): false for nothing.
  bool NextAuthor(AuthorBlock& into);
  const Failure& Error() const { return error_; }

  // Once Header or NextAuthor gave nothing:
  const std::vector<RecordFinding>& Findings() const { return findings_; }
  bool Readable() const { return readable_ && !error_; }  // no error found: a rewrite keeps it whole
  bool EndedShort() const { return endedShort_; }  // the text ends inside the header or an author block
  bool LfLines() const { return lfLines_; }        // the first line ends with LF alone

 private:
  struct Number {  // a number word as the screens read it
    bool found = false;  // a word stood before the end of the text
    std::string word;
    std::string rest;    // what follows it on its line (the first bytes of it)
    int line = 0;        // where the word stands (or the end was met)
  };
  void ReadNumber(Number& n);
  bool BlockInBuffer(AuthorBlock& a);
  std::optional<Real6> Value(const Number& n, std::string_view what, const char* item);
  std::optional<Real6> ShareValue(const Number& n);
  void FoundError(int line, std::string message);
  void FoundWarning(int line, std::string message);
  void CheckLetters(int line, std::string_view text);
  bool Failed(const char* item);             // takes a pending error into error_
  void Stop(int code, int line, const char* item);
  void Finish();                             // the findings of the whole text; closes the file

  TextStream stream_;
  LineTally tally_;
  Number share_, balance_;
  std::string separator_;
  // The last share read, for the share of the author before comes again
  // and again in most records.
  std::string lastShareWord_;
  Real6 lastShare_;
  Failure error_;
  std::vector<RecordFinding> findings_;
  bool started_ = false, done_ = false, firstBlock_ = true;
  bool readable_ = true, endedShort_ = false, lfLines_ = false, fromFile_ = true, opened_ = false;
};
