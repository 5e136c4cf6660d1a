// A thread that runs one task beside the caller, like std::thread, but
// taken from threads that wait for work: one is started only when none
// waits, and when its task is done it waits for the next. A record operation
// needs several (the digests, the writer of the new lines, the journal's
// writer): started ahead with the program (PrepareBesideThreads), they cost
// the operation no start of its own. A waiting thread takes no processor
// time.
#pragma once

#include <functional>

#include "base/failure.h"

class BesideThread {
 public:
  BesideThread() = default;
  // Runs task on a waiting thread, or on a new one; std::system_error when
  // none can be started.
  explicit BesideThread(std::function<void()> task);
  BesideThread(BesideThread&& other) noexcept : slot_(other.slot_) { other.slot_ = nullptr; }
  BesideThread& operator=(BesideThread&& other) noexcept;
  BesideThread(const BesideThread&) = delete;
  BesideThread& operator=(const BesideThread&) = delete;
  ~BesideThread();  // a task not joined is waited for

  bool joinable() const { return slot_ != nullptr; }
  // Waits until the task has returned. A task that threw (std::bad_alloc)
  // never ends the program: the exception is caught on its thread and given
  // back here (error 8, insufficient memory, for std::bad_alloc; 5 for any
  // other); a detached task's is dropped. Each task starts with no error
  // pending on its thread (base/pending_error.h).
  Failure join();
  // Lets the task run on by itself; its thread waits for work again after it.
  void detach();

  struct Slot;

 private:
  Slot* slot_ = nullptr;
};

// Starts threads until n wait for work (none are ever ended).
void PrepareBesideThreads(int n);
