// The record's lines as the screens read and write them: each line function
// of records/record_layout.h, followed by the check that ends the program
// through ErrorStop at the caller's location when the line failed (a real too
// large for a Real6 stops at once with error 205).
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "numbers/number_forms.h"
#include "numbers/real6.h"
#include "records/text_stream.h"

using Where = std::source_location;

// --- reading ----------------------------------------------------------------
std::string ReadNameLine(TextStream& s, const Where& where = Where::current());   // at most 255 characters
void ReadNameLine(TextStream& s, std::string& into, const Where& where = Where::current());  // into a kept string
int32_t ReadWholeLine(TextStream& s, const Where& where = Where::current());
Real6 ReadRealLine(TextStream& s, const Where& where = Where::current());        // stored through ToReal6
// The same for a share, through the memo of the shares read before.
Real6 ReadShareLine(TextStream& s, ShareMemo& memo, const Where& where = Where::current());
void SkipSeparatorLine(TextStream& s, const Where& where = Where::current());
// Asked after each block: true when the record has no further block.
bool NoMoreBlocks(TextStream& s, const Where& where = Where::current());

// --- writing ----------------------------------------------------------------
void WriteNameLine(TextStream& s, std::string_view text, const Where& where = Where::current());
void WriteIntegerLine(TextStream& s, int64_t n, const Where& where = Where::current());
void WriteExponentLine(TextStream& s, long double x, const Where& where = Where::current());
// A line of a number form made already (ExponentChars, FixedChars): the same
// bytes as the Write...Line of its number.
void WriteFormLine(TextStream& s, std::string_view form, const Where& where = Where::current());
void WriteExponentLine(TextStream& s, const Real6& x, const Where& where = Where::current());  // as for x.Value()
void WriteFixedLine(TextStream& s, long double x, int decimals, const Where& where = Where::current());
void WriteSeparatorLine(TextStream& s, const Where& where = Where::current());
