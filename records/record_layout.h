// The layout of a record file, in the one place every reader and writer uses.
//
//   1  project name            text
//   2  price per piece in Kc   whole number 0 to 65535
//   3  pieces sold             real
//   then, for every author, a block of four lines:
//   a  separator               (written empty, never looked at)
//   b  author name             text
//   c  share in percent        real, written in exponent form
//   d  earnings balance in Kc  real
//
// Every line ends with CR LF. Every reader reads lines 1 to 3, then a block,
// and asks NoMoreBlocks only after a block. Each function below reads or
// writes one line (the value, then SkipLine or EndLine) and ends the program
// through ErrorStop at the caller's location when that fails.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "records/real6.h"
#include "records/text_stream.h"

// The records directory, the temporary file of a rewrite, and the lock file
// that two programs working in one records directory share.
inline constexpr const char* RecordsDirectory = "DISKY";
inline constexpr const char* TempFileName = "tvkplaty.tmp";
inline constexpr const char* TempFilePath = "DISKY/tvkplaty.tmp";
inline constexpr const char* LockFilePath = "DISKY/.tvkplaty.lock";

// The path of the record with the given file name: "DISKY/" + name.
std::string RecordPath(std::string_view name);

using Where = std::source_location;

// --- reading ----------------------------------------------------------------
std::string ReadNameLine(TextStream& s, const Where& where = Where::current());   // at most 255 characters
int32_t ReadWholeLine(TextStream& s, const Where& where = Where::current());
Real6 ReadRealLine(TextStream& s, const Where& where = Where::current());        // stored through ToReal6
void SkipSeparatorLine(TextStream& s, const Where& where = Where::current());
// Asked after each block: true when the record has no further block.
bool NoMoreBlocks(TextStream& s, const Where& where = Where::current());

// --- writing ----------------------------------------------------------------
void WriteNameLine(TextStream& s, std::string_view text, const Where& where = Where::current());
void WriteIntegerLine(TextStream& s, int64_t n, const Where& where = Where::current());
void WriteExponentLine(TextStream& s, long double x, const Where& where = Where::current());
void WriteFixedLine(TextStream& s, long double x, int decimals, const Where& where = Where::current());
void WriteSeparatorLine(TextStream& s, const Where& where = Where::current());
