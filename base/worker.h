// One thread beside its caller, for work handed on in batches of bytes:
// the caller fills Batch() and hands it on once it is Full(); the thread
// makes it (work(batch)) while the caller fills the next one. At most
// depth batches wait or are being made besides the one being filled (one
// unless told), so the memory stays the same whatever the amount of work.
// A depth of more than one is for small batches of work that runs about as
// fast as their making: the thread finds the next batch waiting instead of
// waiting itself for every one, and a caller that finds the queue full
// waits until half of it is made, so that neither side sleeps and wakes for
// each batch.
//
//   Worker worker([&](std::string_view batch) -> Failure { ... });
//   for (...) {
//     ... append an item to worker.Batch() ...
//     if (worker.Full()) if (Failure f = worker.HandOn()) ... stop;
//   }
//   if (Failure f = worker.Finish()) ... stop;
//
// What the work touches is the thread's from the first HandOn to Finish:
// the caller touches it again only after Finish (or after a HandOn that
// gave a failure, which waited for the thread).
//
// Failures come back as values: the work's first failure, at the next
// HandOn or Finish, after which the later batches are dropped unmade; an
// exception out of the work (such as std::bad_alloc) is caught on the
// thread and comes back as the failure WorkerException (never
// std::terminate). Where no thread can be started, each batch is made on
// the caller's thread when it is handed on, and so is the one batch of work
// that Finish is given before any HandOn (no thread is started for it).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/failure.h"

// The failure of work that threw: DOS error 8, not enough memory (what a
// std::bad_alloc means), with the exception's words as its item.
inline constexpr int WorkerExceptionCode = 8;

class Worker {
 public:
  using Work = std::function<Failure(std::string_view batch)>;

  explicit Worker(Work work, size_t batchSize = DefaultBatch, size_t depth = 1);
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker();  // the batches handed on made, the thread ended; what is not handed on is dropped

  std::string& Batch() { return batch_; }
  bool Full() const { return batch_.size() >= batchSize_; }
  // Hands the batch on (waiting while depth batches are still to be made,
  // until no more than half of them are). The work's failure, once it has
  // failed.
  Failure HandOn();
  // The rest handed on and everything made: the work's failure, if any.
  Failure Finish();

  static constexpr size_t DefaultBatch = 256 * 1024;

 private:
  Work work_;
  size_t batchSize_;
  std::string batch_;      // the caller's
  bool started_ = false;   // the thread was asked for
  bool noThread_ = false;  // none could be started: everything is made here
  // Shared with the thread under mutex_.
  std::vector<std::string> queue_;  // a ring of depth: the batches handed on, oldest at head_
  size_t head_ = 0;        // the one being made, or made next
  size_t queued_ = 0;      // handed on and not yet made
  static constexpr size_t NobodyWaits = SIZE_MAX;
  size_t waitingFor_ = NobodyWaits;  // the caller waits until no more than this many are queued
  bool stop_ = false;
  Failure failure_;        // the work's first
  std::mutex mutex_;
  std::condition_variable handedOn_;  // the thread waits for a batch
  std::condition_variable madeOut_;   // the caller waits for room, or for the end
  std::thread thread_;

  Failure Make(std::string_view batch);  // the work, its exceptions as failures
  // Waits until no more than queued batches are still to be made.
  void WaitFor(std::unique_lock<std::mutex>& lock, size_t queued);
  void Run();
};
