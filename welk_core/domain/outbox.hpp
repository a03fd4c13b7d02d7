#pragma once

// Outgoing board-sync messages on their way to the broker. A change is recorded in the board
// database in the same transaction that stores it, and stays there until the broker
// acknowledges it, so a change made while the broker is away, or just before a quit or a crash,
// reaches the other devices from this run or a later one. The outbox holds the latest state of
// each item once: recording a change replaces what still waits for the same item. Delivery is
// at least once: a message whose acknowledgement was lost is sent again; the receivers' version
// check makes that harmless.
//
// The table is this program's own and is made when the service starts, outside any change's
// transaction, so a board that never syncs keeps only the tables of its schema. It is shared by
// every run on the board: a run that does not hold the device's connection records, and the run
// that holds it sends. Only a window of messages sits in the connection's request queue at a time;
// the rest wait in the table, so nothing is ever refused for want of room. A change leaves the
// table only once the broker acknowledged it or the connection refused it as it is; one the
// connection set aside (lost again and again at it) stays, and is sent again by the next start
// and, in this one, once its pause is over and the link has held for the first pause. Set aside
// again although the link held all through its pause, it is the likely cause (a broker that
// refuses messages this large): its pause doubles, and the user is told its size. Set aside
// after the link failed meanwhile, the link is the likely cause: it goes again after the first
// pause once the link holds.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "welk_core/core/database_handle.hpp"
#include "welk_core/core/transaction.hpp"
#include "welk_core/im_core/im_error.hpp"
#include "welk_core/im_core/ordered_worker.hpp"
#include "welk_core/im_core/transport/mqtt_request.hpp"

namespace welk_core::domain {

class Outbox {
 public:
  using PublishOutcome = im_core::transport::PublishOutcome;
  // Queues one message; `done` is called (on any thread) with its outcome.
  using Publish = std::function<std::expected<void, im_core::ImError>(
      const std::string& topic, std::string message, std::function<void(PublishOutcome)> done)>;

  // Messages queued at once, at most; as many as the connection keeps in flight.
  static constexpr std::size_t window = 100;
  static constexpr const char* table = "vesk_outbox";

  // The first pause before a message set aside is sent again, and the longest.
  static constexpr std::chrono::milliseconds first_retry_pause{5000};
  static constexpr std::chrono::milliseconds longest_retry_pause{600'000};

  using Clock = std::chrono::steady_clock;
  // The outbox's clock; tests give their own.
  using Now = std::function<Clock::time_point()>;

  // Told (on the outbox's thread) of the item whose message did not reach the broker, and what
  // is known of why: "not sent ..." to show the user. The rest goes on.
  using NotSent = std::function<void(const std::string& item_id, const std::string& why)>;

  // `db` is the handle of the background work: reading what waits and forgetting what the broker
  // has taken.
  explicit Outbox(core::DatabaseHandle db, NotSent not_sent = nullptr, Now now = Clock::now);
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // Creates the table, or brings one of an earlier version up to date keeping its rows, in a
  // transaction of its own. Before start(): rebuilt after this run queued from it, the table
  // would number new rows below the last one queued, and they would wait for the next run.
  // Waits for another program's lock only briefly (a busy error then): it runs at the start,
  // before the screen is first drawn, and its caller tries again later.
  std::expected<void, core::DatabaseError> prepare();

  // Records the message of a change of `item_id` in `transaction`, the one that stores the
  // change, in place of what waits for the same item; nothing is sent before send_waiting() is
  // called after its commit. Fails when the table was not prepared.
  std::expected<void, core::DatabaseError> record(core::Transaction& transaction,
                                                  std::string_view item_id,
                                                  const std::string& topic,
                                                  const std::string& message);

  // From now on messages go through `publish`, oldest first, those left by earlier runs too.
  void start(Publish publish);
  // Queues in the background what waits, as far as the window allows: what this run recorded
  // and committed, what other runs on the board have recorded, and what was set aside once its
  // pause is over.
  void send_waiting();
  // Removes in the background, in one transaction, what the broker has acknowledged (or the
  // connection refused as it is) since the last call. Called once in a while: a burst of
  // acknowledgements costs one commit, not one each, and what is not yet removed when a run
  // ends abruptly is only sent once more.
  void forget_acknowledged();
  // The connection was lost, or an attempt to make it failed. A loss while a message set aside
  // is on its way again is laid to that message; any other is the link's. Called before the
  // connection reports the outcome of a publish it lost.
  void link_lost();
  // Stops queueing; what the broker has not acknowledged stays for the next start.
  void stop_sending();
  // Returns once everything asked of the background so far is done.
  void wait_until_idle();

 private:
  struct Acknowledgement {
    std::int64_t seq;
    std::uint64_t run;  // the start it was queued in
    PublishOutcome outcome;
    std::string item_id;
    std::size_t bytes;  // of the message
  };
  // A message set aside in this start.
  struct SetAside {
    Clock::time_point due;  // the end of its pause; never while on its way again
    std::chrono::milliseconds pause;
    std::uint64_t link_losses;  // the link's losses when it was set aside
    bool link_held = false;     // no loss of the link during its last pause
  };
  struct LookAtTable {};
  struct ForgetAcknowledged {};
  using Work = std::variant<Acknowledgement, LookAtTable, ForgetAcknowledged>;

  // Queues what waits, in order, while the window has room. Needs `mutex_`.
  void fill();
  // Queues the message `seq` and counts it in the window; false when the connection refused to
  // queue it. Needs `mutex_`.
  bool queue(std::int64_t seq, const std::string& topic, std::string message,
             const std::string& item_id);
  // Queues again what was set aside and is due, while still in the table. Needs `mutex_`.
  void retry_set_aside();
  void work(const std::vector<Work>& batch);

  const core::DatabaseHandle db_;
  const NotSent not_sent_;
  const Now now_;
  std::mutex mutex_;
  Publish publish_;
  std::uint64_t run_ = 0;
  bool table_exists_ = false;
  std::int64_t last_queued_ = 0;  // in this start
  std::size_t unacknowledged_ = 0;
  std::vector<std::int64_t> answered_;          // not yet removed; the worker's own
  std::map<std::int64_t, SetAside> set_aside_;  // by seq; in this start
  std::uint64_t link_losses_ = 0;
  Clock::time_point last_link_loss_ = Clock::time_point::min();
  // Last: joined first, while the rest is still there.
  im_core::OrderedWorker<Work> worker_;
};

}  // namespace welk_core::domain
