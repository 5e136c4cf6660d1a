#include "journal/records_in_place.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>

#include "files/file_calls.h"
#include "files/file_io.h"
#include "journal/event_time.h"
#include "journal/journal_file.h"
#include "journal/pending_marker.h"
#include "records/content_digest.h"
#include "records/directory_search.h"
#include "records/record_layout.h"
#include "records/rewrite.h"

std::string ImportNewPath(size_t n) { return std::string(ImportWorkDirectory) + "/" + std::to_string(n) + ".new"; }
std::string ImportEarlierPath(size_t n) {
  return std::string(ImportWorkDirectory) + "/" + std::to_string(n) + ".old";
}
std::string KeptDirectory(std::string_view importId) { return std::string(ImportsDirectory) + "/" + std::string(importId); }
std::string KeptEarlierPath(std::string_view importId, size_t n) {
  return KeptDirectory(importId) + "/" + std::to_string(n) + ".old";
}

bool IsRecordsChange(std::string_view kind) { return kind == "import" || kind == "undo"; }

std::vector<ChangedRecord> ChangedRecords(const JournalEntry& entry) {
  std::vector<ChangedRecord> records;
  for (const JournalField& f : entry.fields) {
    if (f.key == "record") records.push_back({f.value, {}, {}, {}});
    if (records.empty()) continue;
    if (f.key == "from") records.back().from = f.value;
    if (f.key == "digest-before") records.back().before = f.value;
    if (f.key == "digest-after") records.back().after = f.value;
  }
  return records;
}

namespace {

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Every file in a directory, then the directory, go; a missing one is no
// failure.
JournalError RemoveTree(const std::string& dir) {
  DIR* d = nullptr;
  if (auto e = OpenDirectory(dir, d)) return errno == ENOENT ? JournalError{} : e;
  std::vector<std::string> names;
  for (const dirent* entry = nullptr; !ReadDirectory(d, entry, dir) && entry != nullptr;) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  CloseDirectory(d);
  for (const std::string& name : names)
    if (auto e = RemoveIfPresent(dir + "/" + name)) return e;
  if (auto e = RemoveDirectory(dir); e && errno != ENOENT) return e;
  return {};
}

// The file a record's name leads to now: the name as the entry has it, or
// in another case of its letters (a record renamed ATLAS to atlas is the
// same record), resolved through a link.
JournalError TargetOf(const std::string& record, std::string& path, std::string& target) {
  path = RecordPath(record);
  struct stat st;
  if (LstatPath(path, st)) {
    const std::string found = NameInAnyCase(RecordsDirectory, record);
    if (!found.empty()) path = RecordPath(found);
  }
  if (ResolvePath(path, target)) target = path;  // not there: the name itself
  return {};
}

}  // namespace

// What follows the records put in place: an import's work directory kept
// as its contents before, an undo's kept directory removed (with the names
// a power cut may have left of the contents renamed away; but kept while a
// record was left alone, for a person to look at).
JournalError AfterRecords(std::string_view kind, std::string_view id, std::string_view undoes, bool leftAlone) {
  if (kind == "import") {
    struct stat st;
    if (auto e = LstatPath(ImportWorkDirectory, st)) return errno == ENOENT ? JournalError{} : e;  // moved already
    if (auto e = EnsureDirectory(ImportsDirectory)) return e;
    // A power cut between the syncs of the two directories may leave the
    // directory under both names: the kept one stays.
    if (!LstatPath(KeptDirectory(id), st)) return RemoveImportWork();
    if (auto e = RenameFile(ImportWorkDirectory, KeptDirectory(id))) return e;
    if (auto e = SyncDirectory(ImportsDirectory)) return e;
    return SyncDirectory(JournalDirectory);
  }
  if (undoes.empty()) return {};
  if (!leftAlone) {
    if (auto e = RemoveTree(KeptDirectory(undoes))) return e;
  } else if (auto e = RemoveDirectory(KeptDirectory(undoes)); e && errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST) {
    return e;
  }
  return SyncDirectory(ImportsDirectory);
}

// The new contents renamed over their records (judged by their digests when
// recovering), the directories that got the new names synced.
JournalError PutInPlace(const std::vector<ChangedRecord>& records, bool judged, std::string& left) {
  std::set<std::string> directories;
  for (const ChangedRecord& r : records) {
    std::string path, target;
    if (auto e = TargetOf(r.record, path, target)) return e;
    if (judged) {
      std::string now, waiting;
      if (auto e = DigestOfFile(path, now)) return e;
      if (now == r.after) continue;
      if (auto e = DigestOfFile(r.from, waiting)) return e;
      if (now != r.before || waiting != r.after) {
        left += (left.empty() ? "" : " ") + r.record;
        continue;
      }
    }
    if (auto e = RenameFile(r.from, target)) return e;
    directories.insert(DirectoryOf(target));
  }
  for (const std::string& d : directories)
    if (auto e = SyncDirectory(d)) return e;
  return {};
}


JournalError FinishRecordsChange(const JournalEntry& entry, std::string& outcome, std::string& left) {
  left.clear();
  if (auto e = PutInPlace(ChangedRecords(entry), true, left)) return e;
  if (auto e = AfterRecords(entry.kind, entry.id, entry.Field("undoes"), !left.empty())) return e;
  outcome = left.empty() ? "finished" : "changed-by-hand";
  return {};
}

JournalError RemoveImportWork() {
  struct stat st;
  if (auto e = LstatPath(ImportWorkDirectory, st)) return errno == ENOENT ? JournalError{} : e;
  if (auto e = RemoveTree(ImportWorkDirectory)) return e;
  return SyncDirectory(JournalDirectory);
}

