// Work handed to a second thread in batches: every item made once, in order,
// and the first failure stops the rest.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <string_view>
#include <thread>

#include "records/batch_worker.h"

namespace {

// The items are decimal numbers ended by a blank; the work checks that they
// come in order and counts them, and fails at failAt (when set).
struct Counting {
  long next = 0;
  long failAt = -1;
  bool outOfOrder = false;
  std::thread::id thread;
  size_t largestBatch = 0;
};

bool CountItems(void* context, std::string_view batch) {
  auto& c = *static_cast<Counting*>(context);
  c.thread = std::this_thread::get_id();
  c.largestBatch = std::max(c.largestBatch, batch.size());
  while (!batch.empty()) {
    const size_t end = batch.find(' ');
    if (std::stol(std::string(batch.substr(0, end))) != c.next) c.outOfOrder = true;
    if (c.next == c.failAt) return false;
    ++c.next;
    batch.remove_prefix(end + 1);
  }
  return true;
}

TEST(BatchWorker, EveryItemIsMadeOnceInOrderBesideTheCaller) {
  Counting counting;
  {
    BatchWorker worker(CountItems, &counting);
    for (long i = 0; i < 400000; ++i) {
      worker.Batch() += std::to_string(i) + " ";
      if (worker.Full()) {
        ASSERT_TRUE(worker.HandOn());
      }
    }
    ASSERT_TRUE(worker.Finish());
  }
  EXPECT_EQ(counting.next, 400000);
  EXPECT_FALSE(counting.outOfOrder);
  EXPECT_NE(counting.thread, std::this_thread::get_id());
  // The batches grow from the first size to the largest and no further.
  EXPECT_GE(counting.largestBatch, BatchWorker::LargestBatch);
  EXPECT_LT(counting.largestBatch, BatchWorker::LargestBatch + 16);
}

TEST(BatchWorker, AFailureDropsTheLaterBatches) {
  Counting counting;
  counting.failAt = 5000;
  bool refused = false;
  {
    BatchWorker worker(CountItems, &counting);
    for (long i = 0; i < 300000 && !refused; ++i) {
      worker.Batch() += std::to_string(i) + " ";
      if (worker.Full()) refused = !worker.HandOn();
    }
    EXPECT_TRUE(refused) << "a hand-over after the failure says so";
    EXPECT_FALSE(worker.Finish());
  }
  EXPECT_EQ(counting.next, 5000) << "nothing is made after the failing item";
}

// A worker used again (the journal's writer, entry after entry) takes work
// after a failure once it is reset, and drops what was not handed on.
TEST(BatchWorker, AResetWorkerTakesWorkAgainAfterAFailure) {
  Counting counting;
  counting.failAt = 3;
  BatchWorker worker(CountItems, &counting);
  worker.Batch() = "0 1 2 3 4 ";
  EXPECT_FALSE(worker.Finish());
  worker.Batch() = "9 ";
  worker.Reset();
  counting = Counting{};
  worker.Batch() = "0 1 2 ";
  EXPECT_TRUE(worker.Finish());
  EXPECT_EQ(counting.next, 3);
  EXPECT_FALSE(counting.outOfOrder) << "the batch dropped by the reset is not made";
}

TEST(BatchWorker, AWorkerLeftUnfinishedEndsWithTheBatchInHand) {
  Counting counting;
  {
    BatchWorker worker(CountItems, &counting);
    for (long i = 0; i < 100000; ++i) {
      worker.Batch() += std::to_string(i) + " ";
      if (worker.Full()) {
        ASSERT_TRUE(worker.HandOn());
      }
    }
  }  // neither finished nor handed on: the rest is dropped
  EXPECT_GT(counting.next, 0);
  EXPECT_LT(counting.next, 100000);
  EXPECT_FALSE(counting.outOfOrder);
}

// Work that throws (out of memory) on the second thread ends nothing: the
// caller is told at its next hand-over, with the failure as a value, and the
// later batches are dropped.
TEST(BatchWorker, WorkThatThrowsFailsAsAValue) {
  struct Throwing {
    long batches = 0;
  } throwing;
  auto work = [](void* context, std::string_view) -> bool {
    auto& t = *static_cast<Throwing*>(context);
    if (++t.batches == 2) throw std::bad_alloc();
    return true;
  };
  BatchWorker worker(work, &throwing);
  bool refused = false;
  for (long i = 0; i < 300000 && !refused; ++i) {
    worker.Batch() += std::to_string(i) + " ";
    if (worker.Full()) refused = !worker.HandOn();
  }
  EXPECT_TRUE(refused);
  EXPECT_FALSE(worker.Finish());
  EXPECT_EQ(worker.Thrown().code, 8);
  EXPECT_EQ(worker.Thrown().item, "memory");
  EXPECT_EQ(throwing.batches, 2);
  worker.Reset();
  EXPECT_FALSE(worker.Thrown());
}

}  // namespace
