#include "welk_core/domain/board_sync_worker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace welk_core::domain {
namespace {

TEST(BoardSyncWorker, AppliesOneAtATimeInArrivalOrderAndFinishesTheQueueWhenDestroyed) {
  std::mutex mutex;
  std::vector<std::string> applied;
  int running = 0;
  bool overlapped = false;
  {
    BoardSyncWorker worker(
        [&](im_core::ZavikMessage message) {
          {
            std::lock_guard lock(mutex);
            overlapped = overlapped || running > 0;
            ++running;
          }
          // Later messages pile up behind a slow one.
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          std::lock_guard lock(mutex);
          --running;
          applied.push_back(message.id);
        },
        4);
    for (int i = 0; i < 50; ++i) worker.post({std::to_string(i), "", "", ""});
  }
  std::vector<std::string> expected;
  for (int i = 0; i < 50; ++i) expected.push_back(std::to_string(i));
  EXPECT_EQ(applied, expected);
  EXPECT_FALSE(overlapped);
}

}  // namespace
}  // namespace welk_core::domain
