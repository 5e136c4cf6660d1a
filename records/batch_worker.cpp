#include "records/batch_worker.h"

#include <algorithm>
#include <new>
#include <system_error>

BatchWorker::BatchWorker(Work work, void* context, size_t largest)
    : work_(work), context_(context), largest_(largest) {}

bool BatchWorker::Made(std::string_view batch, Failure& thrown) {
  try {
    return work_(context_, batch);
  } catch (const std::bad_alloc&) {
    thrown = Failure(8, {}, "memory");
  } catch (...) {
    thrown = Failure(5, {}, "work");
  }
  return false;
}

BatchWorker::~BatchWorker() {
  Stop();
  if (thread_.joinable()) thread_.join();
}

void BatchWorker::Stop() {
  stopped_ = true;
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
}

bool BatchWorker::HandOn() {
  if (failed_) return false;
  if (batch_.empty()) return true;
  const bool more = Full();  // not the last batch: more are to come
  limit_ = std::min(2 * limit_, largest_);
  if (!thread_.joinable() && !noThread_ && !stopped_) {
    if (more) {
      // Work of more than one batch: both batches get the room of the
      // largest and of its last item at once, since a batch that grew step
      // by step would be copied, and its memory given back, each time. What
      // is never filled is never touched. Work of one batch needs none.
      batch_.reserve(largest_ + 64 * 1024);
      inHand_.reserve(largest_ + 64 * 1024);
    }
    try {
      thread_ = BesideThread([this] { Run(); });
    } catch (const std::system_error&) {
      noThread_ = true;
    }
  }
  if (noThread_ || stopped_) {  // made here, once the thread has made what it had
    WaitIdle();
    failed_ = failed_ || !Made(batch_, thrown_);
    batch_.clear();
    return !failed_;
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return inHand_.empty(); });
    failed_ = workFailed_;
    if (failed_) thrown_ = workThrown_;
    if (!failed_) inHand_.swap(batch_);
  }
  changed_.notify_all();
  batch_.clear();
  return !failed_;
}

void BatchWorker::WaitIdle() {
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return inHand_.empty(); });
  if (workFailed_ && !failed_) thrown_ = workThrown_;
  failed_ = failed_ || workFailed_;
}

void BatchWorker::Reset() {
  WaitIdle();
  batch_.clear();
  limit_ = FirstBatch;
  failed_ = false;
  thrown_ = {};
  std::lock_guard<std::mutex> lock(mutex_);
  workFailed_ = false;
  workThrown_ = {};
}

bool BatchWorker::Finish() {
  if (!HandOn()) return false;
  WaitIdle();
  return !failed_;
}

void BatchWorker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || !inHand_.empty(); });
    if (inHand_.empty()) return;  // stopped
    // The batch is the thread's until inHand_ is empty again: made unlocked.
    lock.unlock();
    Failure thrown;
    const bool made = Made(inHand_, thrown);
    lock.lock();
    if (!made && !workFailed_) workThrown_ = thrown;
    workFailed_ = workFailed_ || !made;
    inHand_.clear();
    changed_.notify_all();
  }
}
