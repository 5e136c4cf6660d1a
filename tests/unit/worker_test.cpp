// The one worker thread: every batch made, in order, beside the caller,
// with one batch in hand or a queue of them; the first failure, and an
// exception out of the work, back as values.
#include "base/worker.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <thread>

namespace {

// Hands on the numbers 0 to n - 1, one item of text each, in batches.
Failure HandOnNumbers(Worker& worker, int n) {
  for (int i = 0; i < n; ++i) {
    worker.Batch() += std::to_string(i) + ",";
    if (worker.Full())
      if (Failure f = worker.HandOn()) return f;
  }
  return worker.Finish();
}

std::string Numbers(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += std::to_string(i) + ",";
  return text;
}

// With one batch in hand, and with a queue of them.
constexpr size_t Depths[] = {1, 4};

TEST(Worker, MakesEveryBatchInOrderBesideTheCaller) {
  for (size_t depth : Depths)
    for (int n : {0, 1, 1000, 100000}) {
      std::string made;
      std::thread::id where;
      int batches = 0;
      Worker worker(
          [&](std::string_view batch) -> Failure {
            made += batch;
            where = std::this_thread::get_id();
            ++batches;
            return {};
          },
          4096, depth);
      EXPECT_FALSE(HandOnNumbers(worker, n));
      // After Finish what the work kept is the caller's to read.
      EXPECT_EQ(made, Numbers(n)) << n << " " << depth;
      if (n >= 100000) {
        EXPECT_GT(batches, 1);
        EXPECT_NE(where, std::this_thread::get_id());
      }
    }
}

TEST(Worker, TheFirstFailureStopsTheWorkAndComesBack) {
  for (size_t depth : Depths) {
    int made = 0;
    Worker worker(
        [&](std::string_view) -> Failure {
          if (++made == 3) return {101, "DISKY/.tvkplaty/journal", "write"};
          return {};
        },
        100, depth);
    const Failure f = HandOnNumbers(worker, 10000);
    EXPECT_EQ(f.code, 101);
    EXPECT_EQ(f.path, "DISKY/.tvkplaty/journal");
    EXPECT_EQ(f.item, "write");
    EXPECT_EQ(worker.Finish().code, 101);  // and at every call after it
    EXPECT_EQ(made, 3) << depth;           // the later batches dropped unmade, queued ones too
  }
}

TEST(Worker, AnExceptionOutOfTheWorkIsAFailure) {
  Worker worker([](std::string_view) -> Failure { throw std::bad_alloc(); }, 10);
  const Failure f = HandOnNumbers(worker, 1000);
  EXPECT_EQ(f.code, WorkerExceptionCode);
  EXPECT_FALSE(f.item.empty());
}

TEST(Worker, WhatIsNotHandedOnIsDroppedAtTheEnd) {
  for (size_t depth : Depths) {
    std::string made;
    {
      Worker worker(
          [&](std::string_view batch) -> Failure {
            made += batch;
            return {};
          },
          Worker::DefaultBatch, depth);
      worker.Batch() = "first";
      EXPECT_FALSE(worker.HandOn());
      worker.Batch() = "second";
      EXPECT_FALSE(worker.HandOn());
      worker.Batch() = "never handed on";
    }  // waits for what was handed on
    EXPECT_EQ(made, "firstsecond");
  }
}

}  // namespace
