// Proves a journal's chain (journal/journal_entry.h) as it is read, entry by
// entry: every entry of format 2 names the hash of the entry before it, no
// entry of format 1 follows one of format 2, and no entry stands twice.
//
//   JournalReader reader; ChainProof proof(path, from);
//   for (;;) { ReadStatus s = reader.Next(entry); ... proof.Take(reader, s, entry, finding); }
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "journal/entry_reader.h"
#include "journal/journal_entry.h"

struct ChainFinding {
  int64_t line = 0;       // 0: none
  bool duplicate = false; // a second copy of an entry: readers leave it out
  std::string message;
};

class ChainProof {
 public:
  // path: the journal; from: the byte offset the reader began at (the start
  // of an entry, or 0).
  ChainProof(std::string path, int64_t from);

  // After each reader.Next: what broke the chain at this entry, in finding
  // (line 0 when nothing did). A failure to read the journal to prove it is
  // returned.
  JournalError Take(const JournalReader& reader, ReadStatus status, const JournalEntry& entry,
                    ChainFinding& finding);

  // The head: the last whole entry's id, hash (empty for format 1) and line.
  const std::string& HeadId() const { return headId_; }
  const std::string& HeadHash() const { return headHash_; }
  int64_t HeadLine() const { return headLine_; }
  // The line of the first entry of format 2 (0: none), and how many of
  // format 1 came before it.
  int64_t FirstChainedLine() const { return firstChained_; }
  int64_t EarlierEntries() const { return earlier_; }

 private:
  std::string path_;
  int64_t from_ = 0;
  int64_t previousEnd_ = -1;   // where the last whole entry ended
  std::string previousCheck_;  // and its check
  std::string headId_, headHash_;
  int64_t headLine_ = 0, firstChained_ = 0, earlier_ = 0;
  std::unordered_map<std::string, int64_t> ids_;  // entry id -> its line
};

// The hash text shortened for a message: its first 12 digits.
std::string ShortHash(const std::string& hash);
