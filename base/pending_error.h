// The one pending error of a thread (the program's screens and streams all
// run on its main thread; a stream written beside it has its own).
//
// A failing text operation leaves its error number pending. While one is
// pending every read, write, SkipLine and AtEnd on every stream does nothing
// (a number reads as 0, a text as empty, AtEnd as true), and the console's
// PutText, PutChar, NewLine and ReadLine do nothing either. Who decides what a
// pending error means (CheckError in shell/runtime_error.h ends the program;
// a RecordReader turns it into a RecordError) takes it.
#pragma once

// The number itself, for ErrorPending below, which every text operation asks
// several times a line: only the functions here change it.
namespace pending_error_detail {
extern thread_local int number;
}  // namespace pending_error_detail

// Leaves error n pending, unless one is pending already.
void SetPendingError(int n);
// Replaces the pending error by n (opening, creating and closing do so when they fail).
void ReplacePendingError(int n);
inline bool ErrorPending() { return pending_error_detail::number != 0; }
// Gives the pending error number (0 when none) and clears it.
int TakeError();
