// Reading a record exactly as the screens read it, with the line of every
// value and every departure from the layout that a person should hear about:
// the record reader (records/record_reader.h) over the bytes of a file or a
// string, its findings gathered into one RecordWalk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "numbers/real6.h"
#include "records/record_reader.h"

// The bytes of one record, a buffer at a time.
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

  // The next bytes into buffer; false at the end and after a failed read.
  bool Next(std::string& buffer);
  int ReadError() const { return error_; }

 private:
  Source source_;
  bool ended_ = false;
  int error_ = 0;
};

struct RecordHeader {
  std::string name;                 // at most 255 characters, as the reader keeps it
  size_t nameLength = 0;            // the characters of its line, as many as it has
  std::optional<int32_t> priceWhole;  // the price as the sale reads it (a whole number word)
  Real6 price;                      // the price as the view and the payout read it
  Real6 sold;
  int nameLine = 1, priceLine = 2, soldLine = 3;
};

// An author as the record reader gives it (records/record_reader.h): the
// name, its length, the share and balance, the lines of the block.
using RecordAuthor = AuthorBlock;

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
