#include "welk_core/domain/board_sync_worker.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace welk_core::domain {
namespace {

TEST(BoardSyncWorker, HandsOverWhatQueuedUpAsBoundedBatchesInArrivalOrder) {
  std::promise<void> all_posted;
  const std::shared_future<void> posted = all_posted.get_future().share();
  std::mutex mutex;
  std::vector<std::string> applied;
  std::vector<std::size_t> batch_sizes;
  const std::size_t count = BoardSyncWorker::batch_limit + 50;
  {
    BoardSyncWorker worker([&](std::vector<im_core::ZavikMessage> batch) {
      // The first batch is held until every message has queued up behind it.
      posted.wait();
      std::lock_guard lock(mutex);
      batch_sizes.push_back(batch.size());
      for (const auto& message : batch) applied.push_back(message.id);
    });
    for (std::size_t i = 0; i < count; ++i) worker.post({std::to_string(i), "", "", ""});
    all_posted.set_value();
  }  // destroying the worker applies what is still queued
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < count; ++i) expected.push_back(std::to_string(i));
  EXPECT_EQ(applied, expected);
  // Whatever the first batch took, the rest came in full batches.
  EXPECT_LE(batch_sizes.size(), 3u);
  for (const auto size : batch_sizes) EXPECT_LE(size, BoardSyncWorker::batch_limit);
}

}  // namespace
}  // namespace welk_core::domain
