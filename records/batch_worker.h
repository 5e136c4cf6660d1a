// Work made beside the caller, in batches: the caller appends items to
// Batch() and, once it is Full(), hands it on (HandOn) to a second thread,
// which makes it (work(context, batch)) while the caller fills the next
// one. At most two batches are held, so the memory stays the same whatever
// the number of items.
//
// The first batch is short, so that the second thread starts early; each
// one after it is twice as long, up to the largest (256 KiB unless told:
// every hand-over to a thread that waits costs its wake-up). A caller may
// also hand a batch on before it is full, or let it grow to a size of its
// own. Where no thread can be started, each batch is made on the caller's
// thread when it is handed on.
//
// The work says whether it went well: once it gives false for a batch, the
// later batches are dropped unmade, and HandOn and Finish give false. What
// the work keeps in its context is the caller's to read after Finish (or
// after a HandOn that gave false); until then only the work touches it.
// Work that throws (std::bad_alloc) fails the same way, on whichever thread
// it runs: the exception is caught there and kept as a Failure (Thrown), so
// that it reaches the caller as a value and never ends the program.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "records/beside_thread.h"

class BatchWorker {
 public:
  using Work = bool (*)(void* context, std::string_view batch);

  BatchWorker(Work work, void* context, size_t largest = LargestBatch);
  BatchWorker(const BatchWorker&) = delete;
  BatchWorker& operator=(const BatchWorker&) = delete;
  ~BatchWorker();  // the batch in hand made, the thread ended; what is not handed on is dropped

  std::string& Batch() { return batch_; }
  bool Full() const { return batch_.size() >= limit_; }
  // Hands the batch on (waiting while the thread still makes the one
  // before). False once the work has failed.
  bool HandOn();
  // Every item made: the rest handed on, and waited for. False when the
  // work failed.
  bool Finish();
  // Tells the thread to end once idle, without waiting for it (the
  // destructor waits); a batch handed on after it is made on the caller's
  // thread.
  void Stop();
  // For work begun anew: waits for the batch in hand, drops the one not
  // handed on and forgets a failure.
  void Reset();
  // After HandOn or Finish gave false: the failure of a work that threw
  // (error 8, insufficient memory, for std::bad_alloc; 5 for any other),
  // without a path; empty when the work gave false itself.
  const Failure& Thrown() const { return thrown_; }

  static constexpr size_t FirstBatch = 64 * 1024;
  static constexpr size_t LargestBatch = 256 * 1024;

 private:
  Work work_;
  void* context_;
  size_t largest_;
  std::string batch_;     // the caller's
  size_t limit_ = FirstBatch;
  bool failed_ = false;   // the work gave false (the caller's copy)
  Failure thrown_;        // the work threw (the caller's copy)
  bool stopped_ = false;  // Stop was called: what comes after is made here
  bool noThread_ = false; // none could be started: everything is made here
  // Shared with the thread under mutex_.
  std::string inHand_;    // the batch being made; empty when the thread is idle
  bool workFailed_ = false;
  Failure workThrown_;
  bool stop_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  BesideThread thread_;
  void WaitIdle();
  void Run();
  // The work on a batch; false, with thrown, when it threw.
  bool Made(std::string_view batch, Failure& thrown);
};
