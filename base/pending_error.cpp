#include "base/pending_error.h"

// File-scope on purpose: the streams and the console, two layers that know
// nothing of each other, share this one number; RunProgram clears it with
// TakeError at every start.
int pending_error_detail::number = 0;

namespace {
int& pendingError = pending_error_detail::number;
}  // namespace

void SetPendingError(int n) {
  if (pendingError == 0) pendingError = n;
}

void ReplacePendingError(int n) { pendingError = n; }

int TakeError() {
  int n = pendingError;
  pendingError = 0;
  return n;
}
