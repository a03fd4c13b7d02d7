/*
 * Implements the stop flag that a connection's waits share, and the retry-until-deadline wait that
 * callers loop on while the database file is locked.
 */
#include "welk_core/core/board_wait.hpp"

#include <sqlite3.h>

#include <utility>

namespace welk_core::core {

// Masks to the low byte, so extended codes such as SQLITE_BUSY_SNAPSHOT also count as busy.
bool is_busy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

void WaitStop::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  stopped_changed_.notify_all();
}

bool WaitStop::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

bool WaitStop::pause(std::chrono::milliseconds pause) const {
  std::unique_lock lock(mutex_);
  // The predicate makes wait_for return true once stopped, so pause returns false then. A stop
  // that came before the call returns at once without sleeping.
  return !stopped_changed_.wait_for(lock, pause, [this] { return stopped_; });
}

BoardWait::BoardWait(std::shared_ptr<const WaitStop> stop, std::chrono::milliseconds patience,
                     std::chrono::milliseconds pause)
    : stop_(std::move(stop)),
      deadline_(patience == endless ? Clock::time_point::max() : Clock::now() + patience),
      pause_(pause) {}

BoardWait::Clock::time_point BoardWait::deadline() const {
  return stop_->stopped() ? Clock::now() : deadline_;
}

bool BoardWait::again() const {
  if (stop_->stopped() || Clock::now() >= deadline_) return false;
  return stop_->pause(pause_);
}

}  // namespace welk_core::core
