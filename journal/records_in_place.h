// Putting the records of a change of several records in place (an import,
// its undo; journal/records_change.h): the paths of their new contents and
// contents kept, the records an entry names, the renames that put them in
// place and what follows them. For the change itself after its commit point
// and for recovery, which both call it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "journal/journal_entry.h"
#include "journal/journal_paths.h"

inline constexpr const char* ImportWorkDirectory = "DISKY/.tvkplaty/import.tmp";
inline constexpr const char* ImportsDirectory = "DISKY/.tvkplaty/imports";

// While an import is made: where record n (from 1) has its new content, and
// its content before.
std::string ImportNewPath(size_t n);
std::string ImportEarlierPath(size_t n);
// After it: where its contents before are kept.
std::string KeptDirectory(std::string_view importId);
std::string KeptEarlierPath(std::string_view importId, size_t n);

struct ChangedRecord {
  std::string record;         // its file name in DISKY/
  std::string from;           // where its new content waits, synced
  std::string before, after;  // the digests of its content before and after
};

// Whether an entry of this kind is a change of several records.
bool IsRecordsChange(std::string_view kind);
// The records of such an entry, from its fields in order.
std::vector<ChangedRecord> ChangedRecords(const JournalEntry& entry);

// The new contents renamed over their records (judged by their digests when
// recovering: a record that holds neither its content before nor after is
// left alone and named in left), the directories that got the new names
// synced.
JournalError PutInPlace(const std::vector<ChangedRecord>& records, bool judged, std::string& left);
// What follows the records put in place: an import's work directory kept
// as its contents before, an undo's kept directory removed.
JournalError AfterRecords(std::string_view kind, std::string_view id, std::string_view undoes, bool leftAlone);


// For recovery (journal/recovery.h): settles the change whose marker is in
// place; the outcome "finished", or "changed-by-hand" when a record had to
// be left alone (left names them, a blank between).
JournalError FinishRecordsChange(const JournalEntry& entry, std::string& outcome, std::string& left);
// For recovery: what a change that never reached its commit point left of
// its work (the work directory) goes.
JournalError RemoveImportWork();
