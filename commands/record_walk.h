// Reading a record exactly as the screens read it, with the line of every
// value and every departure from the layout that a person should hear about.
//
// The walk follows the record reader step by step: the product name (at most
// 255 characters) and the rest of its line skipped, the price and the pieces
// sold as number words, then author blocks (separator, name, share, balance)
// until the end of the text. Numbers are read with the reader's own word rules
// and stored into Real6 as the reader stores them; where the reader would stop
// the program (a number it refuses, a value too large to keep), the walk stops
// with an error at that line. Line ends follow the reader: CR LF and CR
// alone, and LF alone too when the first line ends with LF alone.
//
// Line numbers count lines as an editor shows them: CR LF, CR alone and LF
// alone each end a line. Where the reader would read lines another way (LF
// alone in a CR LF record), that is an error of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "numbers/real6.h"

// The bytes of one record, a buffer at a time, counting lines as they are taken.
class RecordBytes {
 public:
  // Fills buffer with the next bytes; false at the end. Sets error (an errno)
  // and gives false when reading fails.
  using Source = std::function<bool(std::string& buffer, int& error)>;

  explicit RecordBytes(Source source) : source_(std::move(source)) {}
  // The bytes of a string (tests, and records already in memory).
  static RecordBytes FromString(std::string_view bytes);
  // The bytes of an open file descriptor (not closed here).
  static RecordBytes FromDescriptor(int fd);

  int Peek() {  // the next byte, or -1 at the end (or after a failed read)
    if (position_ == buffer_.size() && !Refill()) return -1;
    return static_cast<uint8_t>(buffer_[position_]);
  }
  int Take();              // the next byte, taken; -1 at the end
  int Line() const { return line_; }  // the line of the next byte, from 1
  int ReadError() const { return error_; }

  // Line ends met so far, for the record's findings.
  int crLf = 0, loneCr = 0, loneLf = 0;
  int firstLoneCrLine = 0, firstLoneLfLine = 0;

 private:
  bool Refill();
  Source source_;
  std::string buffer_;
  size_t position_ = 0;
  bool ended_ = false;
  bool afterCr_ = false;  // the byte taken last was a CR
  int error_ = 0;
  int line_ = 1;
};

struct RecordFinding {
  enum class Kind { Error, Warning };
  Kind kind;
  int line;             // 0 when it concerns the whole file
  std::string message;  // in the code page: names are quoted as they stand
};

struct RecordHeader {
  std::string name;                 // at most 255 characters, as the reader keeps it
  size_t nameLength = 0;            // the characters of its line, as many as it has
  std::optional<int32_t> priceWhole;  // the price as the sale reads it (a whole number word)
  Real6 price;                      // the price as the view and the payout read it
  Real6 sold;
  int nameLine = 1, priceLine = 2, soldLine = 3;
};

struct RecordAuthor {
  std::string name;
  size_t nameLength = 0;
  Real6 share, balance;
  int nameLine = 0, shareLine = 0, balanceLine = 0;
};

struct RecordWalk {
  bool readable = true;   // no error: the screens read it and a rewrite keeps it whole
  bool lfLines = false;   // the first line ends with LF alone
  int readError = 0;      // the errno of a failed read
  int screensError = 0;   // where the screens would stop: 106 a number refused, 205 one too large
  bool endedShort = false;  // the text ends inside the header or an author block
  std::vector<RecordFinding> findings;  // in the order of their lines
  std::string digest;     // WalkRecordFile: the content digest of the whole file (records/content_digest.h)
};

// Walks the record, calling header once and author for every complete author
// block in order (not for what the walk finds broken). Either may be empty.
RecordWalk WalkRecord(RecordBytes& bytes, const std::function<void(const RecordHeader&)>& header,
                      const std::function<void(const RecordAuthor&)>& author);
