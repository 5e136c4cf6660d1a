/*
 * Replays the journal in order into one ImportsKnown: an import adds its digest and refs, and a
 * later undo takes them out through what was kept under its id in taken. Once the import asked for
 * is met, its record keys are held against the entries that follow. A failed read returns early
 * with failure set, so the maps may then be incomplete.
 */
#include "commands/import_journal.h"

#include <set>

#include "commands/record_files.h"
#include "journal/entry_reader.h"
#include "journal/records_change.h"

ImportsKnown ReadImports(const std::string& undoId) {
  ImportsKnown k;
  JournalReader reader;
  if (JournalError e = reader.Open(JournalPath)) {
    k.failure = std::string(JournalPath) + ": cannot be read (error " + std::to_string(e.code) + ")";
    return k;
  }
  struct Taken {
    std::string digest;
    std::vector<std::string> refs;
  };
  std::map<std::string, Taken> taken;  // by import id
  std::set<std::string> records;       // the undone import's
  JournalEntry entry;
  for (;;) {
    const ReadStatus status = reader.Next(entry);
    if (status == ReadStatus::End || status == ReadStatus::TornTail) break;
    if (status == ReadStatus::Failed) {
      k.failure = std::string(JournalPath) + ": cannot be read (error " + std::to_string(reader.Error().code) + ")";
      return k;
    }
    // A part torn in the middle is passed over; reading goes on behind it.
    if (status != ReadStatus::Entry) continue;
    if (entry.kind == "undo") {
      const std::string undone = entry.Field("undoes");
      if (auto t = taken.find(undone); t != taken.end()) {
        k.byDigest.erase(t->second.digest);
        // A ref two imports share stays with the first, so undoing the second leaves it.
        for (const std::string& ref : t->second.refs)
          if (auto r = k.byRef.find(ref); r != k.byRef.end() && r->second.id == undone) k.byRef.erase(r);
      }
      if (undone == undoId && k.found) k.undone = true;
    }
    // The first change after the import of one of its records.
    if (k.found && k.later.kind.empty() && entry.kind != "recovery") {
      // Runs before found is set below, so the import is not its own later change.
      bool touches = records.count(RecordKey(entry.record)) > 0;
      for (const ChangedRecord& r : ChangedRecords(entry)) touches = touches || records.count(RecordKey(r.record)) > 0;
      if (touches && !(entry.kind == "undo" && entry.Field("undoes") == undoId)) k.later = entry;
    }
    if (entry.kind != "import") continue;
    const EarlierImport earlier{entry.id, entry.localTime, entry.record, 0};
    Taken& t = taken[entry.id];
    t.digest = entry.Field("file-digest");
    if (!t.digest.empty()) k.byDigest[t.digest] = earlier;
    int row = 0;
    for (const JournalField& f : entry.fields) {
      if (f.key == "row") row = std::atoi(f.value.c_str());
      if (f.key != "ref") continue;
      t.refs.push_back(f.value);
      k.byRef.try_emplace(f.value, EarlierImport{entry.id, entry.localTime, entry.record, row});
    }
    if (!undoId.empty() && entry.id == undoId) {
      k.found = true;
      k.entry = entry;
      for (const ChangedRecord& r : ChangedRecords(entry)) records.insert(RecordKey(r.record));
    }
  }
  return k;
}
