#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <semaphore>
#include <thread>
#include <utility>
#include <vector>

#include "welk_core/im_core/board_sync_message.hpp"
#include "welk_core/util/bounded_channel.hpp"

namespace welk_core::domain {

// The one thread that applies received board-sync messages: first in, first out, so an older
// edit never lands after a newer one. What has queued up while one batch was applied is handed
// over as the next batch (at most `batch_limit` messages), so a burst costs one transaction per
// batch rather than one per message.
class BoardSyncWorker {
 public:
  using Apply = std::function<void(std::vector<im_core::ZavikMessage>)>;

  // Bounds how long one batch keeps the database from the terminal application.
  static constexpr std::size_t batch_limit = 200;

  // Without a `capacity` the queue has no bound: posting never waits, so the event-loop thread
  // that posts is never held up by the database or by a full event channel.
  explicit BoardSyncWorker(Apply apply,
                           std::size_t capacity = std::numeric_limits<std::size_t>::max());
  BoardSyncWorker(const BoardSyncWorker&) = delete;
  BoardSyncWorker& operator=(const BoardSyncWorker&) = delete;
  // Applies what is still queued, then joins the thread. Nothing may post any more.
  ~BoardSyncWorker();

  // Queues the message; waits while `capacity` messages are queued.
  void post(im_core::ZavikMessage message);

 private:
  void run();

  using Channel = util::BoundedChannel<im_core::ZavikMessage>;

  Apply apply_;
  std::pair<Channel::Sender, Channel::Receiver> channel_;
  // One release per queued message, and a last one that ends the thread.
  std::counting_semaphore<> signals_{0};
  std::jthread thread_;
};

}  // namespace welk_core::domain
