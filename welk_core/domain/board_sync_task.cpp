#include "welk_core/domain/board_sync_task.hpp"

#include <limits>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "welk_core/domain/im_service_log.hpp"
#include "welk_core/domain/incoming_board_sync.hpp"

namespace welk_core::domain {

namespace {

// Runs one of the fixed transaction statements; a failure is logged, since the message work
// around it goes on either way.
bool run_control(const core::DatabaseHandle& db, const char* sql) {
  auto done = db.execute(sql, {});
  if (!done) im_service_log().error("Failed to run {}: {}", sql, done.error().to_string());
  return done.has_value();
}

void apply_one(const im_core::ZavikMessage& message, const core::DatabaseHandle& db,
               const std::optional<im_core::ImEventSender>& events) {
  if (events) events->send(im_core::im_event::NewMessage{message.from_name, message.text});
  im_service_log().debug("Received zavik message: id={}, from={}, text={}", message.id,
                         message.from_name, message.text);
  run_control(db, "SAVEPOINT board_sync_message");
  auto processed = process_board_sync_message(db, message, events);
  if (!processed) run_control(db, "ROLLBACK TO board_sync_message");
  run_control(db, "RELEASE board_sync_message");
  if (!processed) {
    im_service_log().error("Failed to process zavik message: {}", processed.error().to_string());
  }
}

}  // namespace

void apply_board_sync_batch(const std::vector<im_core::ZavikMessage>& messages,
                            const core::DatabaseHandle& db, const EventSenderSlot& events) {
  std::shared_lock events_lock(events.mutex);
  // The batch's events wait here, unbounded, while the database is kept.
  std::optional<im_core::ImEventReceiver> held_events;
  std::optional<im_core::ImEventSender> batch_events;
  if (events.sender) {
    auto [sender, receiver] =
        im_core::ImEventChannel::open(std::numeric_limits<std::size_t>::max());
    batch_events.emplace(std::move(sender));
    held_events.emplace(std::move(receiver));
  }
  {
    auto hold = db.hold();
    if (!hold) {
      im_service_log().error("Failed to process zavik message: {}", hold.error().to_string());
      return;
    }
    run_control(db, "BEGIN");
    for (const auto& message : messages) apply_one(message, db, batch_events);
    // Never leave the transaction open for the statements of others.
    if (!run_control(db, "COMMIT")) run_control(db, "ROLLBACK");
  }
  if (!held_events) return;
  while (auto event = held_events->try_receive()) events.sender->send(std::move(*event));
}

}  // namespace welk_core::domain
