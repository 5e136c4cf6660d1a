// The journal's chain (journal/journal_entry.h): what the next entry links
// to, and appending an entry with its link.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "journal/journal_entry.h"
#include "journal/journal_paths.h"

// The chain of an entry that begins at byte offset size of the journal at
// path, after lead (bytes still to be written before it: the header comment
// of a new journal, an LF after a torn tail): the check of the entry whose
// END line ends the journal there, when that check is a hash; otherwise the
// hash of every byte before the entry.
JournalError ChainLink(const std::string& path, int64_t size, std::string_view lead, std::string& chain);

// The hash of the first size bytes of the file at path.
JournalError PrefixHash(const std::string& path, int64_t size, std::string& hash);

// The last line of the first size bytes of the file open as fd (without its
// LF) when they end with an LF and the line lies within their last within
// bytes (ends: true); else ends is false and line empty.
JournalError LastLineOf(int fd, const std::string& path, int64_t size, size_t within, std::string& line, bool& ends);

// Appends entry to the journal with its chain (the first field), and syncs
// it, as AppendToJournal does.
JournalError AppendEntry(const JournalEntry& entry);
