// Threads that wait for work: a task runs beside the caller, a thread whose
// task is done serves the next one, and join waits for the task's end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "base/pending_error.h"
#include "records/beside_thread.h"

namespace {

TEST(BesideThread, ATaskRunsBesideTheCallerAndJoinWaitsForIt) {
  std::atomic<bool> ran{false};
  std::thread::id where;
  BesideThread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    where = std::this_thread::get_id();
    ran = true;
  });
  EXPECT_TRUE(t.joinable());
  t.join();
  EXPECT_FALSE(t.joinable());
  EXPECT_TRUE(ran);
  EXPECT_NE(where, std::this_thread::get_id());
}

TEST(BesideThread, AThreadWhoseTaskIsDoneServesTheNext) {
  PrepareBesideThreads(2);
  std::set<std::thread::id> threads;
  for (int i = 0; i < 50; ++i) {
    std::thread::id where;
    BesideThread([&] { where = std::this_thread::get_id(); }).join();
    threads.insert(where);
  }
  EXPECT_LE(threads.size(), 2u) << "one after another, the waiting threads do it all";
}

TEST(BesideThread, TasksAtOnceEachHaveAThreadOfTheirOwn) {
  constexpr int n = 12;
  std::atomic<int> waiting{0};
  std::vector<BesideThread> tasks;
  for (int i = 0; i < n; ++i)
    tasks.emplace_back([&] {
      ++waiting;
      // Each waits for all the others: only threads of their own get there
      // (and a task left without one gives up after a while, for the check).
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (waiting.load() < n && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    });
  for (auto& t : tasks) t.join();
  EXPECT_EQ(waiting.load(), n) << "every task started before the first ended";
}

TEST(BesideThread, ADetachedTaskRunsToItsEndAndItsThreadServesAgain) {
  std::atomic<bool> done{false};
  BesideThread([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    done = true;
  }).detach();
  for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(done);
  bool again = false;
  BesideThread([&] { again = true; }).join();
  EXPECT_TRUE(again);
}

// A task that throws hands its failure to join instead of ending the
// program; its thread serves the next task, which starts with no error left
// pending by the one before.
TEST(BesideThread, ATaskThatThrowsGivesJoinAFailure) {
  BesideThread t([] {
    SetPendingError(29);
    throw std::bad_alloc();
  });
  const Failure f = t.join();
  EXPECT_EQ(f.code, 8);
  EXPECT_EQ(f.item, "memory");
  for (int i = 0; i < 4; ++i) {
    int pending = -1;
    BesideThread next([&] { pending = TakeError(); });
    EXPECT_FALSE(next.join());
    EXPECT_EQ(pending, 0);
  }
}

}  // namespace
