// The journal as the versions before XXH3 digests wrote it: every digest
// and every entry's check 64-bit FNV-1a, 16 hex digits.
#pragma once

#include <string>
#include <string_view>

#include "journal/journal_entry.h"

// The digest of bytes as those versions made it.
std::string OlderDigest(std::string_view bytes);
// An entry's text with the END line those versions wrote: the check is the
// older digest of the entry's lines before it.
std::string OlderEntryText(const JournalEntry& e);
// The same END line for the text of an entry's lines given (its END line
// from EntryWriter).
std::string OlderEndLine(std::string_view lines, std::string_view endLine);
