#pragma once

// What the terminal application sees of messaging: for one run it owns the IM core and the
// run's database handle, brings the broker connection up and down, subscribes the user's
// board-sync room, applies incoming board sync on one ordered worker thread, publishes local
// changes, and reports on the IM event channel. Log target "welk_core::domain::im_service".
//
// Threads: the core's event-loop thread, which also dispatches what it reads, the worker, the
// outbox's worker and the watcher of the connection claim; all are joined when the service is
// destroyed (the event-loop thread and the watcher already on stop), in the order of the
// members, before the database handle goes.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "welk_core/core/database_handle.hpp"
#include "welk_core/domain/board_sync_worker.hpp"
#include "welk_core/domain/change_writer.hpp"
#include "welk_core/domain/connection_claim.hpp"
#include "welk_core/domain/outbox.hpp"
#include "welk_core/entity/board_data.hpp"
#include "welk_core/im_core/im_core.hpp"
#include "welk_core/im_core/im_error.hpp"
#include "welk_core/im_core/im_event.hpp"

namespace welk_core::domain {

// The stored sending end of the IM event channel, shared with the worker.
struct EventSenderSlot {
  mutable std::shared_mutex mutex;
  std::optional<im_core::ImEventSender> sender;

  // Waits for room; dropped without a sender or a receiver.
  void send(im_core::ImEvent event) const;
  // Never waits for room (BoundedChannel::send_now).
  void send_now(im_core::ImEvent event) const;
};

class ImService final : public ChangeRecorder {
 public:
  // Builds the configuration (clean session off, so the broker keeps the session of the client
  // id) and the core. Touches no network. An empty user name counts as none. `db` is best a
  // connection of the service's own (DatabaseHandle::connect_again): its background work waits
  // for the board on it, and the stop ends every wait on it.
  ImService(core::DatabaseHandle db, std::string host, std::uint16_t port, std::string username,
            std::string password, std::string client_id);
  ImService(const ImService&) = delete;
  ImService& operator=(const ImService&) = delete;
  ~ImService() override;

  // Replaces the stored sending end; waits for sends in progress.
  void set_event_sender(im_core::ImEventSender sender);

  // Registers the board-sync handler and, with a user address, prepares the subscriptions
  // "messages/zavik_{addr}" and "events/zavik_{addr}". Then, when this run takes the device's
  // connection claim (`claim_file`, shared by the runs on one home), it connects (connect(),
  // below); else it announces Elsewhere and leaves the connection to the run that holds it,
  // which also sends this run's changes from the shared outbox; it looks at the claim every
  // check_interval and connects once that run has let it go. A claim file that cannot be opened
  // is logged and the run connects. Events: Connecting, [Subscribed] (or Elsewhere), LoggedIn
  // here; then, from the event-loop thread, every change of the connection: Online once
  // connected with every subscription granted, Connecting when the connection is lost, Error
  // with the reason when an attempt fails, the broker refuses it or refuses a subscription.
  // Fails, without touching the network: a user address with '+', '#', '/' or NUL with the
  // address check's own error, anything the core refuses with "Failed to start IM core"
  // (caused by the core's error). The outbox's table is made first, outside any change's
  // transaction: "Failed to prepare the outbox" when the board refuses it. While another
  // program holds the board the start goes on: the watcher makes the table once it can, and
  // sending starts then (a change recorded before fails its save).
  std::expected<void, im_core::ImError> start_im_service(std::optional<std::string> user_addr,
                                                         const std::filesystem::path& claim_file);

  // Events: Stopping, Offline, LoggedOut; fails with "Failed to stop IM core" (caused by the
  // core's error) after Stopping. Joins the event-loop thread, within the core's bound on
  // network waits (im_core.hpp), and returns once every board-sync message read from the
  // broker is stored or, when the board is busy, kept beside it for the next run: nothing waits
  // for the board from here on. From here on (and on destruction) events, the worker's
  // included, wait for room in the channel only briefly. A run that left the connection to
  // another run stops without one; the claim is let go last, once what the broker acknowledged
  // is written down, so the run that takes over sends each change once.
  std::expected<void, im_core::ImError> stop_im_service();

  // Never waits for room in the channel: the start and the stop run on the thread that drains
  // it, which the worker may have filled by then with what an earlier run kept. Dropped without a
  // stored sender or a receiver.
  void send_im_event(im_core::ImEvent event);
  void set_im_status(im_core::ConnectionStatus status);

  // The `user_addr` of the `users_talmek` row of the user name: "Failed to get user address
  // from database" without a user name, without such a row, or on a database error.
  std::expected<std::string, im_core::ImError> get_user_address() const;

  // The user address the service started with: the room it subscribed. Read without the
  // database, so a caller never waits for the board here; "Failed to get user address from
  // database" when it started without one.
  std::expected<std::string, im_core::ImError> started_user_address() const;

  // Records the change of `row` for the room of the address the service started with ("deleted"
  // sends the delete text, any other action an update) in the outbox, inside `transaction`, in
  // place of what still waits for the same item. Unsendable, with the reason shown to the user:
  // no address to send to, or a message too large for the broker. Failed: the database refused
  // the record.
  std::expected<void, RecordError> record(core::Transaction& transaction, ChangeAction action,
                                          const entity::BoardData& row) override;
  // Has what is recorded and committed sent: at once by this run while it holds the device's
  // connection, else by the run that holds it, within its next check.
  void send_recorded() override;

  // Between two looks at the claim, and at the outbox for what other runs recorded and what
  // the broker acknowledged.
  static constexpr std::chrono::milliseconds check_interval{1000};

 private:
  void bound_event_waits();
  // Connecting, the connection, [Subscribed], and the outbox sending through it.
  std::expected<void, im_core::ImError> connect();
  // Has the outbox send through the connection.
  void start_sending();
  // The body of the watcher thread: takes the claim over when it frees, and has the outbox look
  // at its table and forget what was acknowledged every check_interval.
  void watch(std::stop_token stop);

  core::DatabaseHandle db_;
  const std::optional<std::string> current_user_;
  std::shared_ptr<EventSenderSlot> event_sender_ = std::make_shared<EventSenderSlot>();
  std::unique_ptr<BoardSyncWorker> worker_;
  Outbox outbox_{db_, [events = event_sender_](const std::string& item_id, const std::string& why) {
                   events->send(im_core::im_event::NotSent{item_id, why});
                 }};
  // Declared after the worker, so it is joined first: the board-sync handler in its table
  // hands messages to the worker.
  im_core::ImCore im_core_;
  std::optional<std::string> user_addr_;
  std::vector<std::string> room_topics_;
  std::optional<ConnectionClaim> claim_;
  bool connected_ = false;  // this run has connected; read by the watcher once it runs
  // The outbox's table is made: until then (another program held the board at the start) the
  // watcher tries again, and nothing is sent.
  bool outbox_ready_ = false;
  // Last: stopped and joined first.
  std::jthread watcher_;
};

std::unique_ptr<ImService> new_im_service(core::DatabaseHandle db, std::string host,
                                          std::uint16_t port, std::string username,
                                          std::string password, std::string client_id);

}  // namespace welk_core::domain
