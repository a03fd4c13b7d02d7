#include "welk_core/domain/board_sync_task.hpp"

#include <chrono>
#include <thread>
#include <vector>

#include "welk_core/core/transaction.hpp"
#include "welk_core/domain/im_service_log.hpp"
#include "welk_core/domain/incoming_board_sync.hpp"

namespace welk_core::domain {

namespace {

// A batch is tried again while the file stays busy (each try waits the busy time-out) or
// refuses it; its messages were acknowledged to the broker, which will not send them again.
constexpr int batch_tries = 10;
constexpr std::chrono::seconds pause_between_tries{1};

// Whether the message's writes are to be kept.
bool apply_one(const im_core::ZavikMessage& message, const core::DatabaseHandle& db,
               std::vector<im_core::ImEvent>& events) {
  events.emplace_back(im_core::im_event::NewMessage{message.from_name, message.text});
  im_service_log().debug("Received zavik message: id={}, from={}, text={}", message.id,
                         message.from_name, message.text);
  auto processed = process_board_sync_message(db, message, events);
  if (!processed) {
    im_service_log().error("Failed to process zavik message: {}", processed.error().to_string());
  }
  return processed.has_value();
}

// One try at the whole batch; `events` are what it announces once committed.
std::expected<void, core::DatabaseError> store_batch(
    const std::vector<im_core::ZavikMessage>& messages, const core::DatabaseHandle& db,
    std::vector<im_core::ImEvent>& events) {
  auto transaction = core::Transaction::begin(db);
  if (!transaction) return std::unexpected(std::move(transaction.error()));
  for (const auto& message : messages) {
    auto savepoint = core::Savepoint::begin(*transaction);
    if (!savepoint) return std::unexpected(std::move(savepoint.error()));
    if (!apply_one(message, db, events)) continue;  // the savepoint undoes what it wrote
    if (auto released = savepoint->release(); !released) {
      return std::unexpected(std::move(released.error()));
    }
  }
  return transaction->commit();
}

}  // namespace

void apply_board_sync_batch(const std::vector<im_core::ZavikMessage>& messages,
                            const core::DatabaseHandle& db, const EventSenderSlot& events) {
  for (int tried = 1;; ++tried) {
    // Sent after the commit, so the worker never waits for the channel while it keeps the
    // database, and a try that rolled back announces nothing.
    std::vector<im_core::ImEvent> batch_events;
    auto stored = store_batch(messages, db, batch_events);
    if (stored) {
      for (auto& event : batch_events) events.send(std::move(event));
      return;
    }
    if (tried == batch_tries) {
      im_service_log().error("Dropped {} board sync messages after {} tries: {}", messages.size(),
                             tried, stored.error().to_string());
      return;
    }
    im_service_log().warn("Failed to store {} board sync messages, trying again: {}",
                          messages.size(), stored.error().to_string());
    std::this_thread::sleep_for(pause_between_tries);
  }
}

}  // namespace welk_core::domain
