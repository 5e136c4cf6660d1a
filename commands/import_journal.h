// What the journal knows of imports (sales/import_change.h): for an import
// to be made exactly once, the reports and refs earlier imports took; for
// an undo, the import's entry and the first change of its records after it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "journal/journal_entry.h"

// An import as its refusal names it.
struct EarlierImport {
  std::string id, localTime, label;
  int line = 0;  // a ref's row in that report
};

struct ImportsKnown {
  std::string failure;  // in words, when the journal could not be read
  std::map<std::string, EarlierImport> byDigest;  // the report's digest -> the import that took it
  std::map<std::string, EarlierImport> byRef;     // a row's ref -> the import that took it
  // For an undo: the import asked for, whether an undo took it back, and
  // the first change after it of one of its records (kind empty: none).
  bool found = false, undone = false;
  JournalEntry entry;
  JournalEntry later;
};

// Reads the journal once; an import undone takes nothing. With undoId, the
// import of that id is looked for too.
ImportsKnown ReadImports(const std::string& undoId = {});
