#include "base/pending_error.h"

namespace {
// File-scope on purpose: the streams and the console, two layers that know
// nothing of each other, share this one number; RunProgram clears it with
// TakeError at every start.
int pendingError = 0;
}  // namespace

void SetPendingError(int n) {
  if (pendingError == 0) pendingError = n;
}

void ReplacePendingError(int n) { pendingError = n; }

bool ErrorPending() { return pendingError != 0; }

int TakeError() {
  int n = pendingError;
  pendingError = 0;
  return n;
}
