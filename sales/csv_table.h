// A CSV text as a table (RFC 4180): a pure reader, bytes in, rows out.
//
//   - UTF-8, with or without the byte-order mark (EF BB BF) in front;
//   - the separator ';' or ',', whichever the header line (the first line)
//     holds more of outside quotes (',' when it holds neither);
//   - records ended by CR LF or LF (the last one may lack it);
//   - a field in double quotes may hold the separator, line ends and "" for
//     one quote; a quote inside a field that does not begin with one is a
//     character like any other.
// Lines that hold nothing but separators (a spreadsheet's empty rows) are no
// rows. Every row keeps the line it begins on.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CsvTableRow {
  int line = 0;
  std::vector<std::string> fields;
};

struct CsvTable {
  char separator = ',';
  CsvTableRow header;
  std::vector<CsvTableRow> rows;
};

struct CsvError {
  int line = 0;
  std::string message;
};

// The table of text; an error for a quoted field never closed or text after
// a closing quote (the rows before it are in table).
std::optional<CsvError> ReadCsv(std::string_view text, CsvTable& table);
