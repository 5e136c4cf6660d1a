#include "records/beside_thread.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "base/pending_error.h"

// One thread and its task. The thread runs each task it is given, then marks
// it done; whoever joins it (or the thread itself, for a detached task) puts
// the slot back among the waiting ones.
struct BesideThread::Slot {
  std::mutex mutex;
  std::condition_variable changed;
  std::function<void()> task;
  bool running = false;  // a task is given and not yet done
  bool detached = false;
  Failure thrown;        // the task's exception, as a failure
};

namespace {

// The waiting threads' slots. Never destroyed: its threads wait to the
// program's end.
struct Waiting {
  std::mutex mutex;
  std::vector<BesideThread::Slot*> slots;
};

Waiting& Idle() {
  static Waiting& idle = *new Waiting;
  return idle;
}

void PutBack(BesideThread::Slot* slot) {
  Waiting& idle = Idle();
  std::lock_guard<std::mutex> lock(idle.mutex);
  idle.slots.push_back(slot);
}

void Serve(BesideThread::Slot* slot) {
  std::unique_lock<std::mutex> lock(slot->mutex);
  for (;;) {
    slot->changed.wait(lock, [slot] { return slot->running && slot->task; });
    std::function<void()> task = std::move(slot->task);
    slot->task = nullptr;
    lock.unlock();
    (void)TakeError();  // the thread's pending error is the task's own
    Failure thrown;
    try {
      task();
    } catch (const std::bad_alloc&) {
      thrown = Failure(8, {}, "memory");
    } catch (...) {
      thrown = Failure(5, {}, "work");
    }
    task = nullptr;
    lock.lock();
    slot->thrown = std::move(thrown);
    slot->running = false;
    if (slot->detached) {
      slot->detached = false;
      slot->thrown = {};  // nobody joins it
      PutBack(slot);
    }
    slot->changed.notify_all();
  }
}

// A waiting slot, or a new thread's (std::system_error when it cannot start).
BesideThread::Slot* TakeSlot() {
  {
    Waiting& idle = Idle();
    std::lock_guard<std::mutex> lock(idle.mutex);
    if (!idle.slots.empty()) {
      BesideThread::Slot* slot = idle.slots.back();
      idle.slots.pop_back();
      return slot;
    }
  }
  auto* slot = new BesideThread::Slot;
  // The signals sent to the program (an interrupt, a resize) are the main
  // thread's: the new thread starts with them blocked. Those of a fault stay
  // with the thread that makes it.
  sigset_t blocked, before;
  sigfillset(&blocked);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&blocked, fault);
  pthread_sigmask(SIG_BLOCK, &blocked, &before);
  try {
    std::thread([slot] { Serve(slot); }).detach();
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    delete slot;
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return slot;
}

}  // namespace

BesideThread::BesideThread(std::function<void()> task) : slot_(TakeSlot()) {
  {
    std::lock_guard<std::mutex> lock(slot_->mutex);
    slot_->task = std::move(task);
    slot_->running = true;
  }
  slot_->changed.notify_all();
}

BesideThread& BesideThread::operator=(BesideThread&& other) noexcept {
  if (this != &other) {
    if (joinable()) join();
    slot_ = other.slot_;
    other.slot_ = nullptr;
  }
  return *this;
}

BesideThread::~BesideThread() {
  if (joinable()) join();
}

Failure BesideThread::join() {
  Slot* slot = slot_;
  slot_ = nullptr;
  Failure thrown;
  {
    std::unique_lock<std::mutex> lock(slot->mutex);
    slot->changed.wait(lock, [slot] { return !slot->running; });
    thrown = std::move(slot->thrown);
    slot->thrown = {};
  }
  PutBack(slot);
  return thrown;
}

void BesideThread::detach() {
  Slot* slot = slot_;
  slot_ = nullptr;
  std::lock_guard<std::mutex> lock(slot->mutex);
  if (slot->running)
    slot->detached = true;  // the thread puts it back when the task is done
  else
    PutBack(slot);
}

void PrepareBesideThreads(int n) {
  // Taken together, so that each is another thread; given back at once.
  std::vector<BesideThread> started;
  for (int i = 0; i < n; ++i) {
    try {
      started.emplace_back([] {});
    } catch (const std::system_error&) {
      break;
    }
  }
}
