#include "welk_core/im_core/ordered_worker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "welk_core/util/eventually_test_support.hpp"

namespace welk_core::im_core {
namespace {

using namespace std::chrono_literals;

TEST(OrderedWorker, HandsOverWhatQueuedUpAsBoundedBatchesInArrivalOrder) {
  constexpr std::size_t batch_limit = 200;
  std::promise<void> all_posted;
  const std::shared_future<void> posted = all_posted.get_future().share();
  std::mutex mutex;
  std::vector<std::size_t> applied;
  std::vector<std::size_t> batch_sizes;
  const std::size_t count = batch_limit + 50;
  {
    OrderedWorker<std::size_t> worker(
        [&](std::vector<std::size_t> batch) {
          // The first batch is held until every value has queued up behind it.
          posted.wait();
          std::lock_guard lock(mutex);
          batch_sizes.push_back(batch.size());
          applied.insert(applied.end(), batch.begin(), batch.end());
        },
        batch_limit);
    for (std::size_t i = 0; i < count; ++i) worker.post(i);
    all_posted.set_value();
  }  // destroying the worker works through what is still queued
  std::vector<std::size_t> expected;
  for (std::size_t i = 0; i < count; ++i) expected.push_back(i);
  EXPECT_EQ(applied, expected);
  // Whatever the first batch took, the rest came in full batches.
  EXPECT_LE(batch_sizes.size(), 3u);
  for (const auto size : batch_sizes) EXPECT_LE(size, batch_limit);
}

TEST(OrderedWorker, PostingWaitsWhileItsBoundWaitsBehindTheBatch) {
  constexpr std::size_t bound = 5;
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::atomic<std::size_t> applied{0};
  std::atomic<std::size_t> posts_returned{0};
  OrderedWorker<int> worker(
      [&](std::vector<int> batch) {
        released.wait();
        applied += batch.size();
      },
      1, bound);
  std::jthread source([&] {
    for (int i = 0; i < 20; ++i) {
      worker.post(i);
      ++posts_returned;
    }
  });
  // One in hand, `bound` behind it; the next post waits.
  ASSERT_TRUE(util::eventually([&] { return posts_returned == bound + 1; }));
  EXPECT_EQ(worker.unfinished(), bound + 2);
  util::eventually([] { return false; }, 300ms);
  EXPECT_EQ(posts_returned, bound + 1);
  release.set_value();
  source.join();
  worker.wait_until_done();
  EXPECT_EQ(applied, 20u);
  EXPECT_EQ(worker.unfinished(), 0u);
}

TEST(OrderedWorker, ALingerGathersValuesPostedSoonAfterTheFirstIntoItsBatch) {
  std::mutex mutex;
  std::vector<std::size_t> batch_sizes;
  OrderedWorker<int> worker(
      [&](std::vector<int> batch) {
        std::lock_guard lock(mutex);
        batch_sizes.push_back(batch.size());
      },
      100, OrderedWorker<int>::unbounded, 1s);
  // Without the linger the first value would go alone, at once.
  for (int i = 0; i < 3; ++i) {
    worker.post(i);
    std::this_thread::sleep_for(50ms);
  }
  worker.wait_until_done();
  // A full batch goes at once, long before the linger ends.
  OrderedWorker<int> full(
      [&](std::vector<int> batch) {
        std::lock_guard lock(mutex);
        batch_sizes.push_back(batch.size());
      },
      3, OrderedWorker<int>::unbounded, 60s);
  for (int i = 0; i < 3; ++i) full.post(i);
  EXPECT_TRUE(util::eventually([&] { return full.unfinished() == 0; }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(batch_sizes, (std::vector<std::size_t>{3, 3}));
}

}  // namespace
}  // namespace welk_core::im_core
