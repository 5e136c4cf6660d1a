/*
 * Holds one error number, 0 for none, until it is taken.
 */
#include "console/io_error.h"

#include "console/ending.h"

namespace {
int pendingError = 0;
}

void SetPendingError(int n) {
  // The first error stays: 5, then 3, leaves 5.
  if (pendingError == 0) pendingError = n;
}

void ReplacePendingError(int n) { pendingError = n; }

bool ErrorPending() { return pendingError != 0; }

int TakeError() {
  int n = pendingError;
  pendingError = 0;
  return n;
}

void CheckError(const std::source_location& where) {
  // TakeError clears the number before ErrorStop runs.
  if (pendingError != 0) ErrorStop(TakeError(), where);
}
