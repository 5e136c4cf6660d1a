// Work shared among a few threads that all end their share before the
// caller goes on:
//
//   RunOnThreads(n, [&](size_t k) { ... the k-th share of the work ... });
//
// work(0) runs on the caller's thread and work(1) ... work(n - 1) each on a
// thread of its own; where a thread cannot be started, its share runs on the
// caller's thread after the first. Once every share is done, the first
// exception a share threw (std::bad_alloc) is thrown again on the caller's
// thread, as if the work had been done there.
//
// A ThreadCrew does the same for work given again and again (a batch of work
// at a time): its threads are started once and wait between the batches.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ThreadCrew {
 public:
  explicit ThreadCrew(size_t n);  // n shares (at least 1): n - 1 threads beside the caller's
  ThreadCrew(const ThreadCrew&) = delete;
  ThreadCrew& operator=(const ThreadCrew&) = delete;
  ~ThreadCrew();  // the threads ended

  size_t Shares() const { return shares_; }
  // work(k) for every share k, as RunOnThreads does; from one thread at a time.
  void Run(const std::function<void(size_t)>& work);

 private:
  void Share(size_t k) noexcept;
  void Wait(size_t k);  // a thread's: its share of each batch until the crew ends

  size_t shares_;
  std::vector<std::thread> threads_;
  std::vector<size_t> here_;  // the shares no thread could be started for
  // Shared with the threads under mutex_.
  std::mutex mutex_;
  std::condition_variable begun_, ended_;
  const std::function<void(size_t)>* work_ = nullptr;
  uint64_t batch_ = 0;   // the batch in hand, counted from 1
  size_t running_ = 0;   // the threads still at it
  bool stop_ = false;
  std::vector<std::exception_ptr> thrown_;  // each share's
};

void RunOnThreads(size_t n, const std::function<void(size_t)>& work);

// How many threads a command's work is shared among: one for each core, at
// most 8.
size_t CoreThreads();
