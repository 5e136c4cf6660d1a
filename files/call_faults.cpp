/*
 * Counts file calls down, kind by kind, to the one a test wants to fail. FailFileCall sets a
 * kind's counter, and FileCallFails takes one off it per call.
 */
#include "files/call_faults.h"

#include <array>
#include <atomic>

namespace {

struct Armed {
  std::atomic<int> countdown{0};  // calls of the kind until the failing one; 0 disarmed
  std::atomic<int> err{0};
};

std::array<Armed, static_cast<size_t>(FileCall::Count)> armed;
std::atomic<bool> anyArmed{false};

}  // namespace

void FailFileCall(FileCall kind, int nth, int err) {
  Armed& a = armed[static_cast<size_t>(kind)];
  a.err.store(err);
  a.countdown.store(nth > 0 ? nth : 0);
  anyArmed.store(true);
}

void ClearFileCallFailures() {
  for (Armed& a : armed) a.countdown.store(0);
  anyArmed.store(false);
}

bool FileCallFails(FileCall kind, int& err) {
  if (!anyArmed.load(std::memory_order_relaxed)) return false;
  Armed& a = armed[static_cast<size_t>(kind)];
  int left = a.countdown.load();
  while (left > 0) {
    // Armed with 3, the count goes 3, 2, 1: two calls pass, the third fails. When another thread
    // was quicker, left is reloaded and tested again.
    if (a.countdown.compare_exchange_weak(left, left - 1)) {
      if (left != 1) return false;
      err = a.err.load();
      return true;
    }
  }
  return false;
}
