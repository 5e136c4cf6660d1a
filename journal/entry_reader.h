// The reader of journal entries (their format: journal/journal_entry.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "journal/journal_entry.h"
#include "journal/journal_paths.h"

// --- reading ---------------------------------------------------------------
enum class ReadStatus {
  Entry,       // a whole entry was read
  End,         // the file ends after the last whole entry
  TornTail,    // the file ends inside an entry that is not whole: treat as absent
  TornMiddle,  // bytes that are not a whole entry, followed by more: skipped,
               // reading goes on with the next call
  Failed,      // a read failed (see Error())
};

// Reads a journal from its start, entry by entry, in constant memory when
// the authors are streamed: each entry is checked whole before any of it is
// handed out.
class JournalReader {
 public:
  JournalReader() = default;
  JournalReader(const JournalReader&) = delete;
  JournalReader& operator=(const JournalReader&) = delete;
  ~JournalReader();

  // Opens the journal at path, to be read from byte offset from. A missing
  // journal reads as empty (End at once).
  JournalError Open(const std::string& path = JournalPath, int64_t from = 0);
  // After Open: reads the file as if it ended at byte offset limit and tail
  // followed there (an entry still without its END line, read with it).
  void EndAt(int64_t limit, std::string tail);
  // The next entry. With onAuthor, the author lines go to it one by one (and
  // entry.authors stays empty); without, they are collected in entry.authors.
  ReadStatus Next(JournalEntry& entry, const std::function<void(const JournalAuthor&)>& onAuthor = {});
  // Where the last entry (or torn part) began and ended, as byte offsets.
  int64_t EntryStart() const { return start_; }
  int64_t EntryEnd() const { return end_; }
  // The line number (1 is the first) where the last entry or torn part began.
  int64_t EntryLine() const { return startLine_; }
  const JournalError& Error() const { return error_; }
  // The check of the last whole entry, as its END line writes it: its hash
  // (64 hex digits), or the digest of an entry of format 1 (16).
  const std::string& Check() const { return check_; }

 private:
  int fd_ = -1;
  std::string path_;
  std::string buffer_;
  int64_t bufferStart_ = 0;  // file offset of buffer_[0]
  int64_t offset_ = 0;       // next byte to look at
  int64_t line_ = 1;         // its line number
  bool eof_ = false;         // nothing more to fetch after buffer_
  int64_t limit_ = -1;       // EndAt's limit, or -1
  std::string tail_;         // EndAt's tail
  int64_t start_ = 0, end_ = 0, startLine_ = 0;
  JournalError error_;
  std::string check_;
  // The next line without its LF; false at the end or on a failure. complete
  // is false for a last line without LF.
  bool GetLine(std::string& line, bool& complete);
  void SeekTo(int64_t offset, int64_t line);
  bool Fetch();
};

// Parses the text of one entry (BEGIN to END, each line with its LF). False
// when it is not one whole entry. For tests and small entries.
bool ParseEntry(std::string_view text, JournalEntry& entry);
