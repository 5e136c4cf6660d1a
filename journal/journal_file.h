// The journal file and its directories: appending to the journal, making
// its directories exist, whether they can be written.
#pragma once

#include <string>
#include <string_view>

#include "journal/journal_paths.h"

// --- writing, under the records lock ------------------------------------
// Makes DISKY/.tvkplaty (and dir, when given, below it) exist, durably: a new
// directory is followed by a sync of its parent.
JournalError EnsureDirectory(const std::string& dir = JournalDirectory);
// Appends bytes to the journal and syncs it; a new journal gets its header
// comment, and its directory is synced. A journal whose last byte is not LF
// (a torn tail) gets one first, so the new entry starts on its own line.
JournalError AppendToJournal(std::string_view bytes);
// Whether what a change writes after its commit point can be written: the
// journal's directory and the journal, and withStatements the statements'
// directory, each when it exists (one that is missing is made when needed).
// Error 5 for the read-only mark (honoured for root too, as for a record),
// else the failure of access(W_OK).
JournalError CheckJournalWritable(bool withStatements);

// For the pending marker, which keeps the journal open while it writes:
// opens the journal for appending, creating it (and its directory) when
// needed; created tells whether it is new (its directory must then be
// synced).
JournalError OpenJournal(int& fd, bool& created);
// What must come before new bytes at the journal's end: the header comment
// for an empty journal, an LF after a torn tail.
JournalError Lead(int fd, std::string& lead);
