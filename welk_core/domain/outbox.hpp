#pragma once

// Outgoing board-sync messages on their way to the broker. Each is recorded in the board
// database before it is queued and stays there until the broker acknowledges it, so a change
// made while the broker is away, or just before a quit, reaches the other devices from this
// run or a later one. Delivery is at least once: a message whose acknowledgement was lost is
// sent again, which changes nothing, since a message carries the whole item.
//
// The table is this program's own and is created with the first message, so a board that never
// syncs keeps only the tables of its schema. Only a window of messages sits in the connection's
// request queue at a time; the rest wait in the table, so nothing is ever refused for want of
// room.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <string>

#include "welk_core/core/database_handle.hpp"
#include "welk_core/im_core/im_error.hpp"
#include "welk_core/im_core/ordered_worker.hpp"

namespace welk_core::domain {

class Outbox {
 public:
  // Queues one message; `acknowledged` is called (on any thread) once the broker holds it.
  using Publish = std::function<std::expected<void, im_core::ImError>(
      const std::string& topic, std::string message, std::function<void()> acknowledged)>;

  // Messages queued at once, at most; as many as the connection keeps in flight.
  static constexpr std::size_t window = 100;
  static constexpr const char* table = "vesk_outbox";

  explicit Outbox(core::DatabaseHandle db);
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // Records the message, then queues it when a publisher is set and nothing older waits.
  std::expected<void, core::DatabaseError> add(const std::string& topic,
                                               const std::string& message);

  // From now on messages go through `publish`, oldest first, those left by earlier runs too.
  void start(Publish publish);
  // Stops queueing; what the broker has not acknowledged stays for the next start.
  void stop_sending();
  // Returns once every acknowledgement received so far is written down.
  void wait_for_acknowledgements();

 private:
  struct Acknowledgement {
    std::int64_t seq;
    std::uint64_t run;  // the start it was queued in
  };

  // Queues what waits, in order, while the window has room. Needs `mutex_`.
  void fill();
  void forget(const std::vector<Acknowledgement>& acknowledged);

  const core::DatabaseHandle db_;
  std::mutex mutex_;
  Publish publish_;
  std::uint64_t run_ = 0;
  bool table_exists_ = false;
  std::int64_t last_queued_ = 0;  // in this run
  std::size_t unacknowledged_ = 0;
  // Last: joined first, while the rest is still there.
  im_core::OrderedWorker<Acknowledgement> acknowledgements_;
};

}  // namespace welk_core::domain
