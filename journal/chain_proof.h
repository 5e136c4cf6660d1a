// Proves a journal's chain (journal/journal_entry.h) as it is read, entry by
// entry: every entry of format 2 names the hash of the entry before it, no
// entry of format 1 follows one of format 2, and no entry stands twice.
//
//   JournalReader reader; ChainProof proof(path, from);
//   for (;;) { ReadStatus s = reader.Next(entry); ... proof.Take(reader, s, entry, finding); }
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "journal/entry_reader.h"
#include "journal/journal_entry.h"

struct ChainFinding {
  int64_t line = 0;       // 0: none
  bool duplicate = false; // a second copy of an entry: readers leave it out
  std::string message;
};

// What the proof takes of an entry (or of a torn part): as the reader gives
// it, or as a reader on another thread noted it down.
struct ChainStep {
  ReadStatus status = ReadStatus::End;
  int64_t start = 0, end = 0;  // the reader's EntryStart and EntryEnd
  int64_t line = 0;            // its EntryLine
  std::string_view check;      // its Check
  bool checkIsHash = false;    // IsHashText(check)
  std::string_view chain, id, kind;  // the entry's chain field, id and kind
  uint64_t idHash = 0;         // ChainProof::IdHash(id) when the caller has it; 0: worked out here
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
  // The same of an entry noted down.
  JournalError Take(const ChainStep& step, ChainFinding& finding);
  // For a caller with the entries to come at hand: the id of one a few
  // entries on, so that what Take looks up for it is fetched meanwhile.
  void Expect(std::string_view id) const { ids_.Prefetch(IdHash(id)); }
  void Expect(uint64_t idHash) const { ids_.Prefetch(idHash); }
  // The hash of an entry's id the proof looks it up by: for a caller that
  // works it out beforehand, on another thread.
  static uint64_t IdHash(std::string_view id);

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
  bool previousIsHash_ = false;
  std::string headId_, headHash_;
  int64_t headLine_ = 0, firstChained_ = 0, earlier_ = 0;
  // The ids of the entries proved, each with its line: a table open to
  // probing over one text, cheap to fill with a million and to let go. Its
  // slots are small, so that more of them stay in the processor's caches;
  // what is known of each id stands in order beside them.
  class SeenIds {
   public:
    // The line of id (whose IdHash is hash) noted before; else 0, and id is
    // noted at line (> 0).
    int64_t Note(std::string_view id, uint64_t hash, int64_t line);
    void Prefetch(uint64_t hash) const;

   private:
    struct Slot {
      uint64_t hash = 0;
      uint64_t number = 0;  // the id's place in ends_ and lines_, from 1; 0: empty
    };
    std::string text_;            // the ids, one after another
    std::vector<size_t> ends_;    // where each ends in text_
    std::vector<int64_t> lines_;  // and its line
    std::vector<Slot> slots_;
    void Grow();
  };
  SeenIds ids_;
};

// The hash text shortened for a message: its first 12 digits.
std::string ShortHash(const std::string& hash);
