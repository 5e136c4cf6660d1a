/*
 * Runs one function over numbered shares, split between waiting threads and the caller. Run sets
 * the function and a new batch number under the mutex, wakes the threads, does share 0 and the
 * threadless shares itself, then sleeps until the last thread counts itself out. RunOnThreads
 * builds a crew for a single batch.
 */
#include "base/work_threads.h"

#include <algorithm>
#include <system_error>

ThreadCrew::ThreadCrew(size_t n) : shares_(std::max<size_t>(n, 1)), thrown_(shares_) {
  threads_.reserve(shares_ - 1);
  here_.reserve(shares_ - 1);
  for (size_t k = 1; k < shares_; ++k) {
    try {
      threads_.emplace_back([this, k] { Wait(k); });
    } catch (const std::system_error&) {
      here_.push_back(k);
    }
  }
}

ThreadCrew::~ThreadCrew() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  begun_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ThreadCrew::Share(size_t k) noexcept {
  try {
    (*work_)(k);
  } catch (...) {
    thrown_[k] = std::current_exception();
  }
}

void ThreadCrew::Wait(size_t k) {
  uint64_t done = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    // A batch number other than the last one done means new work; a wake-up without it goes back
    // to sleep.
    begun_.wait(lock, [&] { return stop_ || batch_ != done; });
    if (stop_) return;
    done = batch_;
    lock.unlock();
    Share(k);
    lock.lock();
    if (--running_ == 0) ended_.notify_one();
  }
}

void ThreadCrew::Run(const std::function<void(size_t)>& work) {
  {
    std::lock_guard lock(mutex_);
    work_ = &work;
    std::fill(thrown_.begin(), thrown_.end(), nullptr);
    running_ = threads_.size();
    ++batch_;
  }
  begun_.notify_all();
  Share(0);
  for (size_t k : here_) Share(k);
  std::exception_ptr first;
  {
    std::unique_lock lock(mutex_);
    // work_ points at the caller's function, so Run must not return while a thread may still call
    // it.
    ended_.wait(lock, [&] { return running_ == 0; });
    work_ = nullptr;
    for (const std::exception_ptr& e : thrown_)
      if (e && !first) first = e;
  }
  if (first) std::rethrow_exception(first);
}

void RunOnThreads(size_t n, const std::function<void(size_t)>& work) {
  if (n > 0) ThreadCrew(n).Run(work);
}

// hardware_concurrency may give 0 when the count is unknown; that becomes 1.
size_t CoreThreads() { return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8); }
