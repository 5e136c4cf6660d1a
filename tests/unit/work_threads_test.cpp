// Work shared among threads: every share of every batch done once, before
// Run returns; what a share throws thrown on the caller's thread once all
// are done, and the crew still at work for the next batch.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/work_threads.h"

namespace {

TEST(WorkThreads, EveryShareOfEveryBatchOnceBeforeRunReturns) {
  for (size_t n : {1, 2, 5}) {
    ThreadCrew crew(n);
    std::vector<int> done(n, 0);  // each share's own
    std::vector<std::thread::id> on(n);
    for (int batch = 1; batch <= 50; ++batch) {
      crew.Run([&](size_t k) {
        ++done[k];
        on[k] = std::this_thread::get_id();
      });
      for (size_t k = 0; k < n; ++k) ASSERT_EQ(done[k], batch) << n << " shares, share " << k;
    }
    EXPECT_EQ(on[0], std::this_thread::get_id());
    for (size_t k = 1; k < n; ++k) EXPECT_NE(on[k], on[0]);
  }
  int once = 0;
  RunOnThreads(0, [&](size_t) { ++once; });
  RunOnThreads(1, [&](size_t) { ++once; });
  EXPECT_EQ(once, 1);
}

TEST(WorkThreads, WhatAShareThrowsIsThrownOnceAllAreDone) {
  ThreadCrew crew(4);
  std::atomic<int> finished = 0;
  EXPECT_THROW(crew.Run([&](size_t k) {
    if (k == 2) throw std::runtime_error("share 2");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ++finished;
  }),
               std::runtime_error);
  EXPECT_EQ(finished, 3);
  finished = 0;
  crew.Run([&](size_t) { ++finished; });
  EXPECT_EQ(finished, 4);
  EXPECT_THROW(RunOnThreads(3, [](size_t k) {
    if (k == 0) throw std::bad_alloc();
  }),
               std::bad_alloc);
}

}  // namespace
