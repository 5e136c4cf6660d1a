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
// and asks AtRecordEnd only after a block. The line functions below read or
// write one line (the value, then SkipLine or EndLine); a failure stays
// pending (base/pending_error.h) for the caller to check. The record reader
// (records/record_reader.h) walks a whole record with every finding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "numbers/number_forms.h"
#include "numbers/real6.h"
#include "records/record_error.h"
#include "records/record_reader.h"
#include "records/text_stream.h"

// The records directory, the temporary file of a rewrite, and the lock file
// that two programs working in one records directory share.
inline constexpr const char* RecordsDirectory = "DISKY";
inline constexpr const char* TempFileName = "tvkplaty.tmp";
inline constexpr const char* TempFilePath = "DISKY/tvkplaty.tmp";
inline constexpr const char* LockFilePath = "DISKY/.tvkplaty.lock";

// The path of the record with the given file name: "DISKY/" + name.
std::string RecordPath(std::string_view name);

// --- one line, the failure left pending --------------------------------------
std::string ReadNameText(TextStream& s);    // at most 255 characters
void ReadNameText(TextStream& s, std::string& into);  // the same into a string kept from line to line
int32_t ReadWholeText(TextStream& s);
long double ReadRealText(TextStream& s);    // as read; stored through TryToReal6 by the caller
bool ReadReal6Text(TextStream& s, Real6& into, ShareMemo* memo = nullptr);  // stored at once: false when beyond a Real6
void SkipSeparator(TextStream& s);
// Asked after each block: true when the record has no further block.
bool AtRecordEnd(TextStream& s);

void WriteNameText(TextStream& s, std::string_view text);
void WriteWholeText(TextStream& s, int64_t n);
void WriteExponentText(TextStream& s, long double x);
void WriteExponentText(TextStream& s, const Real6& x);  // the same as for x.Value()
void WriteFixedText(TextStream& s, long double x, int decimals);
void WriteSeparator(TextStream& s);
