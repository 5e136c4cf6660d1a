// The writer of journal entries (their format: journal/journal_entry.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "journal/journal_entry.h"
#include "journal/entry_hash.h"

// Builds one entry's text, line by line, with its END line. Streams: only the
// check and the line count are kept, so an entry of any size is written in
// constant memory (the caller sends each piece on as it comes).
class EntryWriter {
 public:
  EntryWriter() = default;
  EntryWriter(const EntryWriter&) = delete;
  EntryWriter& operator=(const EntryWriter&) = delete;

  // The BEGIN line.
  std::string Begin(std::string_view kind, std::string_view id, std::string_view localTime, std::string_view record);
  std::string Field(std::string_view key, std::string_view value);
  std::string Author(const JournalAuthor& a);
  // The same line from its columns (paid, postage and forfeited empty for
  // four columns), in a buffer the writer keeps: valid until its next call.
  std::string_view AuthorLine(std::string_view name, std::string_view share, std::string_view before,
                              std::string_view after, std::string_view paid = {}, std::string_view postage = {},
                              std::string_view forfeited = {});
  // The END line; the writer can then begin the next entry.
  std::string End();

  // For a caller that takes the check itself, from the very bytes it sends
  // on (PendingWriter does, a block at a time, which costs much less than
  // line by line): the writer then only counts the lines, until the next
  // Begin, and End(check) gives the END line with the caller's check.
  void LeaveCheckToCaller() { checked_ = false; }
  std::string End(std::string_view check);
  // A line of the entry made elsewhere (PendingWriter::AuthorLine), counted.
  void CountLine() { ++lines_; }

 private:
  EntryHash check_;
  bool checked_ = true; // check_ takes every line
  int64_t lines_ = 0;
  std::string authorLine_;
  std::string Counted(std::string line);
};

// The whole text of a small entry at once (tests, recovery notes); its chain
// is one of its fields, the first (ChainedEntryText puts it there).
std::string EntryText(const JournalEntry& e);
// The same with chain as its first field.
std::string ChainedEntryText(const JournalEntry& e, std::string_view chain);

// An author line of an entry, with its LF, added to line (the columns paid,
// postage and forfeited empty for four columns).
void AppendAuthorLine(std::string& line, std::string_view name, std::string_view share, std::string_view before,
                      std::string_view after, std::string_view paid, std::string_view postage,
                      std::string_view forfeited);
