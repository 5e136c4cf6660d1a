// The screens' side of a journalled change (journal/journalled_change.h),
// shared by the operations that move money (F4, F7) and by F2: recovery under
// the rewrite's lock first, then the one commit point, and after it only the
// truth.
//
//   StopOn(BeginRecordRewrite(State.recordFile));
//   SettleUnderLock();                      // an earlier run's operation first
//   JournalledChange change;
//   StopOn(change.Begin("sale", name, time(nullptr), false));
//   ... write the TempFile, change.Field / change.Author ...
//   StopOn(FinishTempFile(State.recordFile, temp));
//   StopOn(change.Prepare(TempFilePath));
//   CommitJournalled(change, "the sale of " + name);
//
// Every stop before CommitJournalled leaves everything as it was (the
// change's marker and statement go with it). A failure of the commit itself
// ends the program with its runtime error, and when the step was made (or
// may have been), standard error says so, so that nobody repeats it.
#pragma once

#include <source_location>
#include <string>

#include "journal/journalled_change.h"

// The record's file name in DISKY/ for its path ("DISKY/HRA" -> "HRA").
std::string RecordFileName(const std::string& path);
// Settles what an earlier run left unsettled, while this program holds the
// records lock. A failure ends the program (with advice on standard error);
// a payout it completed is told at exit.
void SettleUnderLock(const std::source_location& where = std::source_location::current());
// The same in two steps, for a caller that has something to undo before the
// program ends: SettleEarlier gives the failure back (a payout it completed
// is told at exit), StopOnSettleFailure ends the program with its advice.
JournalError SettleEarlier();
[[noreturn]] void StopOnSettleFailure(const JournalError& error,
                                      const std::source_location& where = std::source_location::current());
// The commit point and what follows it; the lock is released at the end.
void CommitJournalled(JournalledChange& change, const std::string& what,
                      const std::source_location& where = std::source_location::current());
// Ends the program for a failed commit, with the words its state calls for:
// none for a step not made (the plain runtime error: nothing happened),
// "was made: do not repeat it" otherwise.
[[noreturn]] void StopOnCommitFailure(const CommitFailure& failure, const std::string& what,
                                      const std::source_location& where = std::source_location::current());
