// A new record appears whole or not at all.
//
// F2 writes the record under a hidden temporary name in the records directory
// (".tvkplaty.new." and six characters; the chooser never offers a name that
// begins with a point) and gives it its own name only when its last author is
// written and synced. The name is never taken from a record that appeared
// meanwhile: the temporary is put in place with renameat2(RENAME_NOREPLACE),
// or with link and unlink where the file system refuses that.
//
//   if (BeginNewRecord(record, name) != 0) ... "CHYBA! Soubor nelze vytvorit!"
//   ... write the header and the authors to record ...
//   NewRecordPlacement placed = PlaceNewRecord(record, name);
//   ... placed.error: stop; placed.nameTaken: the name was taken meanwhile
//   (when the program ends before: AbandonNewRecord())
//
// While it is written the temporary holds a lock (flock) of its own, which
// ends with the program that holds it. A temporary without its lock was left
// by a program that was killed: every BeginNewRecord removes such ones first.
#pragma once

#include <string>

#include "records/record_error.h"
#include "records/text_stream.h"

// The hidden temporaries' names begin with this.
inline constexpr const char* NewRecordPrefix = ".tvkplaty.new.";

// Removes the temporaries that programs killed while writing a new record
// left in the records directory; the one another running program writes stays.
// Failures are passed over: a temporary that stays is never offered.
void RemoveStaleNewRecords();

// Whether no record may be created under this name: the name exists in the
// records directory in any case of its letters, or it cannot be a file name
// there (too long). Then binds record to a fresh hidden temporary and creates
// it for writing. Gives 0, or the error number when the name is taken (5) or
// the temporary cannot be created (DISKY/ missing: 3, not writable: 5, ...);
// nothing is then left behind.
int BeginNewRecord(TextStream& record, const std::string& name);

struct NewRecordPlacement {
  bool nameTaken = false;  // a file of the name appeared meanwhile: it stays, the temporary is gone
  RecordError error;       // a failure; the temporary is gone unless the record is in place
                           // (item "directory sync": only the directory's sync failed)
};

// The temporary is complete: syncs and closes it and gives it the record's
// name, then syncs the directory. A file of that name, in any case of its
// letters, that appeared meanwhile is never replaced.
[[nodiscard]] NewRecordPlacement PlaceNewRecord(TextStream& record, const std::string& name);
// The same in two steps, so that the record can be journalled ahead between
// them (journal/journalled_change.h): the temporary synced and closed (its
// path: NewRecordContentPath), then given its name.
[[nodiscard]] NewRecordPlacement CompleteNewRecord(TextStream& record);
std::string NewRecordContentPath();
[[nodiscard]] NewRecordPlacement PlaceNewRecord(const std::string& name);

// Removes the temporary of the record being written, if there is one (when the
// program ends before the record is complete). Does nothing otherwise.
void AbandonNewRecord();
