#include "base/worker.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

Worker::Worker(Work work, size_t batchSize, size_t depth)
    : work_(std::move(work)), batchSize_(batchSize), queue_(std::max<size_t>(depth, 1)) {}

Worker::~Worker() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitFor(lock, 0);
    stop_ = true;
  }
  handedOn_.notify_all();
  if (thread_.joinable()) thread_.join();
}

Failure Worker::Make(std::string_view batch) {
  try {
    return work_(batch);
  } catch (const std::exception& e) {
    return {WorkerExceptionCode, {}, e.what()};
  } catch (...) {
    return {WorkerExceptionCode, {}, "unknown exception"};
  }
}

void Worker::WaitFor(std::unique_lock<std::mutex>& lock, size_t queued) {
  if (queued_ <= queued) return;
  waitingFor_ = queued;
  madeOut_.wait(lock, [this, queued] { return queued_ <= queued; });
  waitingFor_ = NobodyWaits;
}

Failure Worker::HandOn() {
  if (!started_ && !noThread_) {
    started_ = true;
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      noThread_ = true;
    }
  }
  if (noThread_) {
    if (!failure_ && !batch_.empty()) failure_ = Make(batch_);
    batch_.clear();
    return failure_;
  }
  bool wake = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (queued_ == queue_.size()) WaitFor(lock, queue_.size() / 2);
    if (failure_) {
      batch_.clear();  // dropped unmade
      return failure_;
    }
    if (batch_.empty()) return {};
    // The free slot's buffer comes back for the next batch.
    std::swap(queue_[(head_ + queued_) % queue_.size()], batch_);
    wake = queued_++ == 0;  // the thread waits only for an empty queue
  }
  if (wake) handedOn_.notify_one();
  batch_.clear();
  return {};
}

Failure Worker::Finish() {
  // All the work in one batch (a small record): made here, since the caller
  // would only wait for a thread started for it.
  if (!started_ && !noThread_) {
    if (!batch_.empty()) failure_ = Make(batch_);
    batch_.clear();
    return failure_;
  }
  if (Failure f = HandOn()) return f;
  if (noThread_) return failure_;
  std::unique_lock<std::mutex> lock(mutex_);
  WaitFor(lock, 0);
  return failure_;
}

void Worker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    handedOn_.wait(lock, [this] { return queued_ > 0 || stop_; });
    if (queued_ == 0) return;  // stopped while idle
    // The caller touches only the slots after the queued ones: this one is
    // the thread's until it is counted out.
    std::string& batch = queue_[head_];
    const bool failed = bool(failure_);
    lock.unlock();
    Failure f;
    if (!failed) f = Make(batch);  // after a failure the rest is dropped unmade
    lock.lock();
    if (f && !failure_) failure_ = std::move(f);
    batch.clear();
    head_ = (head_ + 1) % queue_.size();
    --queued_;
    if (waitingFor_ != NobodyWaits && queued_ <= waitingFor_) madeOut_.notify_one();
  }
}
