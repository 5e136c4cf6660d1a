// Replacing a record with its new content, so that nothing is ever lost.
//
// An operation that changes a record reads it from its first line to its end
// and writes the new content to the TempFile; the TempFile then replaces the
// record in one atomic step. At every moment the record is either its complete
// old content or its complete new content.
//
//   BeginRecordRewrite(record);          // read-only check, then the lock: before anything is written
//   CreateTempFile(temp);                // a stale TempFile removed, the new one created
//   ... read record, write temp ...
//   RewriteRecordFromTemp(record, temp);
//
// Every step gives its failure back as a RecordError (its error number, the
// file and what failed), leaving the record unchanged and, after a failure
// past BeginRecordRewrite, our TempFile removed and the lock released. The
// caller stops there (the screens with StopOn).
#pragma once

#include <string>
#include <string_view>

#include "records/record_error.h"
#include "records/text_stream.h"

// Whether a record's path (as RecordFile is bound to it) leads to the TempFile
// itself, by its name or through a link: no operation may rewrite the file it
// reads.
bool IsTempFile(const std::string& recordPath);

// Checks that the record (bound, not open) has no read-only mark (error 5),
// then takes the records directory's lock (waiting a few seconds for another
// program; error 5 when it does not come free).
[[nodiscard]] RecordError BeginRecordRewrite(TextStream& record);
// Binds temp to the TempFile and creates it anew for writing.
[[nodiscard]] RecordError CreateTempFile(TextStream& temp);
// Closes the record, writes out, syncs and closes the TempFile, and puts it in
// the record's place; the directory is synced and the lock released.
[[nodiscard]] RecordError RewriteRecordFromTemp(TextStream& record, TextStream& temp);

// The same in three steps, for an operation that journals its change
// (journal/journalled_change.h) between them:
//   FinishTempFile: closes the record; the TempFile takes the record's mode
//     and owner, is written out, synced and closed;
//   PutTempFileInPlace: the rename over the record (the commit point) and the
//     sync of the directory; a failure removes the TempFile when the rename
//     did not take it, and keeps the lock, so that the caller can settle
//     the change under it (journal/journalled_change.h does);
//   EndRecordRewrite: releases the lock.
[[nodiscard]] RecordError FinishTempFile(TextStream& record, TextStream& temp);
[[nodiscard]] RecordError PutTempFileInPlace();
void EndRecordRewrite();
// Takes the records lock alone, as BeginRecordRewrite does, for a step that
// changes no existing record (journalling a new one); EndRecordRewrite
// releases it.
[[nodiscard]] RecordError LockRecords();
// Syncs the records directory, so that a record just created there stays
// after a power cut.
[[nodiscard]] RecordError SyncRecordsDirectory();
// A file about to lose its last name to a rename (the record's old content,
// the print.txt a payout replaces), held open across the rename: its blocks
// are freed when the rewrite ends, after its syncs, instead of in the rename
// or in the syncs themselves. Outside a rewrite it is let go at once.
void HoldUntilRewriteEnds(int fd);
// Called when the program ends in the middle of a rewrite: removes a TempFile
// this program created and releases the lock. Does nothing otherwise.
void AbandonRecordRewrite();
