#pragma once

// The one way to wait for another program's lock on the board: tries until a deadline, a pause
// between them in which the connection is free for others, and a stop that ends every wait on
// the connection at once, pauses included (a stopping service never waits for the board).
// Statements, transactions and the background workers all wait through it.
//
//   auto wait = db.wait_for_board();
//   for (;;) {
//     const int rc = try_once(wait.deadline());
//     if (!is_busy(rc)) return rc;
//     if (!wait.again()) return busy;   // paused first when it goes on
//   }

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace welk_core::core {

// Whether an engine result code says that another connection holds the file's lock.
bool is_busy(int rc);

// Ends the waits of one connection: shared by its handles and the waits they started.
class WaitStop {
 public:
  void stop();
  bool stopped() const;
  // Sleeps for `pause`, unless stopped before or meanwhile; false when stopped.
  bool pause(std::chrono::milliseconds pause) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable stopped_changed_;
  bool stopped_ = false;
};

class BoardWait {
 public:
  using Clock = std::chrono::steady_clock;
  // No deadline: tries until it goes through or the wait is stopped.
  static constexpr std::chrono::milliseconds endless = std::chrono::milliseconds::max();

  BoardWait(std::shared_ptr<const WaitStop> stop, std::chrono::milliseconds patience,
            std::chrono::milliseconds pause);

  // Until when a try may wait inside the engine: the deadline, or now once stopped.
  Clock::time_point deadline() const;
  // After a try the board refused: whether to try again, before the deadline and not stopped;
  // pauses first when it does.
  bool again() const;

 private:
  std::shared_ptr<const WaitStop> stop_;
  Clock::time_point deadline_;
  std::chrono::milliseconds pause_;
};

}  // namespace welk_core::core
