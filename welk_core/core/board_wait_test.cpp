#include "welk_core/core/board_wait.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <thread>

namespace welk_core::core {
namespace {

using namespace std::chrono_literals;

TEST(BoardWait, BusyCodesAreTheLockOnesWithTheirExtendedForms) {
  for (const int rc : {SQLITE_BUSY, SQLITE_LOCKED, SQLITE_BUSY_SNAPSHOT, SQLITE_LOCKED_SHAREDCACHE})
    EXPECT_TRUE(is_busy(rc)) << rc;
  for (const int rc : {SQLITE_OK, SQLITE_ERROR, SQLITE_READONLY, SQLITE_DONE})
    EXPECT_FALSE(is_busy(rc)) << rc;
}

TEST(BoardWait, NoPatienceNeverTriesAgainAndAStopEndsEvenAnEndlessWait) {
  const auto stop = std::make_shared<WaitStop>();
  EXPECT_FALSE(BoardWait(stop, 0ms, 1ms).again());

  const BoardWait endless(stop, BoardWait::endless, 1ms);
  EXPECT_EQ(endless.deadline(), BoardWait::Clock::time_point::max());
  EXPECT_TRUE(endless.again());
  // Stopped in the middle of a long pause: the wait ends there, not at the pause's end.
  const BoardWait paused(stop, BoardWait::endless, std::chrono::hours(1));
  std::jthread stopper([&] {
    std::this_thread::sleep_for(10ms);
    stop->stop();
  });
  EXPECT_FALSE(paused.again());
  EXPECT_FALSE(endless.again());
  const auto deadline = endless.deadline();  // now: a try no longer waits in the engine
  EXPECT_LE(deadline, BoardWait::Clock::now());
}

}  // namespace
}  // namespace welk_core::core
