// The records one change rewrites together (an import of sales and its
// undo): each record's new content written beside it under a name of its
// own, synced, and put in the record's place only after the change's commit
// point, which the journal makes (journal/records_change.h). The records
// lock is held throughout (LockRecords, records/rewrite.h).
//
// Every function gives its failure back as a RecordError (the error number,
// the file, what was being done) and leaves the records as they are.
#pragma once

#include <sys/stat.h>

#include <string>

#include "records/record_error.h"
#include "records/text_stream.h"

// The file a record's path leads to (a symbolic link stays a link: its
// target takes the new content); error 5 for a read-only mark.
[[nodiscard]] RecordError RecordTarget(const std::string& recordPath, std::string& target);
// out bound to path and created anew (a stale file of that name removed
// first), readable by its owner alone until it is finished.
[[nodiscard]] RecordError CreateNewContent(TextStream& out, const std::string& path);
// The record that was read is closed; out, written, takes the mode and the
// owner of target, is written out, synced and closed.
[[nodiscard]] RecordError FinishNewContent(TextStream& record, TextStream& out, const std::string& target);
// Gives the content target holds now a second name, keep: a hard link, or
// where the file system makes none, a copy, synced. The directory of keep
// is not synced.
[[nodiscard]] RecordError KeepContent(const std::string& target, const std::string& keep);
// The owner and mode of old given to the file open as fd (the owner first:
// changing it clears the set-id bits that the mode then sets again; only
// root may give a file away, so for anyone else the owner stays theirs).
[[nodiscard]] RecordError CarryOwnerAndMode(int fd, const struct stat& old, const std::string& path);
