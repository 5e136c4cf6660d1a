#include "base/pending_error.h"

// File-scope on purpose: the streams and the console, two layers that know
// nothing of each other, share this one number; RunProgram clears it with
// TakeError at every start. One for each thread, so that a stream written
// beside the program fails on its own.
thread_local int pending_error_detail::number = 0;

void SetPendingError(int n) {
  if (pending_error_detail::number == 0) pending_error_detail::number = n;
}

void ReplacePendingError(int n) { pending_error_detail::number = n; }

int TakeError() {
  int n = pending_error_detail::number;
  pending_error_detail::number = 0;
  return n;
}
