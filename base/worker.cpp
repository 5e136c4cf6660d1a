#include "base/worker.h"

#include <exception>
#include <system_error>
#include <utility>

Worker::Worker(Work work, size_t batchSize) : work_(std::move(work)), batchSize_(batchSize) {}

Worker::~Worker() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitIdle(lock);
    stop_ = true;
  }
  changed_.notify_all();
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

void Worker::WaitIdle(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return !busy_; });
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
  {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitIdle(lock);
    if (failure_) {
      batch_.clear();  // dropped unmade
      return failure_;
    }
    if (batch_.empty()) return {};
    std::swap(inHand_, batch_);  // the thread's buffer comes back for the next batch
    busy_ = true;
  }
  changed_.notify_all();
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
  if (noThread_ || !started_) return failure_;
  std::unique_lock<std::mutex> lock(mutex_);
  WaitIdle(lock);
  return failure_;
}

void Worker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || stop_; });
    if (!busy_) return;  // stopped while idle
    lock.unlock();
    Failure f = Make(inHand_);
    lock.lock();
    if (f && !failure_) failure_ = std::move(f);
    inHand_.clear();
    busy_ = false;
    changed_.notify_all();
  }
}
