// The escaped form of a text in the journal: the record's own bytes (code
// page 437), escaped so that no byte can break a line or a field: "\\" for a
// backslash, "\t" TAB, "\n" LF, "\r" CR, and "\xHH" (two uppercase hex
// digits) for every other byte below 20h and 7Fh. Every other byte stands for
// itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The escaped form of a text (see above) and back. UnescapeText gives false
// for a malformed escape (a lone backslash, an unknown letter, bad hex).
std::string EscapeText(std::string_view raw);
void AppendEscapedText(std::string& out, std::string_view raw);  // the same, added to out
bool UnescapeText(std::string_view escaped, std::string& raw);
// The length of the escaped form of raw, and that form put at to, which has
// room for it (escapedSize, the length): gives the end. For a writer that
// makes a whole line in place.
size_t EscapedSize(std::string_view raw);
char* PutEscaped(std::string_view raw, size_t escapedSize, char* to);
