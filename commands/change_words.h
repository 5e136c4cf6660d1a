// What the commands that change records say of a failure, and of a commit
// that failed: one vocabulary for the edits, sell, import and undo.
#pragma once

#include <string>

#include "base/failure.h"
#include "journal/journalled_change.h"

// "DISKY/ATLAS: rename failed: the disk is full (error 101)"; a failure of a
// record's line: "DISKY/ATLAS line 3: not a number (error 106)".
std::string FailureText(const Failure& e);

// The failure of the records lock or of the record's read-only mark, taken
// before anything is written, for the record named: the message, ending in
// "nothing was changed".
std::string LockFailureText(const Failure& e, const std::string& shownRecord);

// A failed commit in words: the failure and what it means for the change
// (what: "the change", "the sale", "the import").
std::string CommitFailureText(const CommitFailure& f, const std::string& what);
