/*
 * Stores a batch of received board-sync messages in one transaction, with a savepoint for each
 * message. A failing message is undone alone while the others commit together. The helper
 * announces and logs each message, then passes it to process_board_sync_message, which writes the
 * rows and adds change events to the shared list.
 */
#include "welk_core/domain/board_sync_task.hpp"

#include <vector>

#include "welk_core/core/transaction.hpp"
#include "welk_core/domain/im_service_log.hpp"
#include "welk_core/domain/incoming_board_sync.hpp"
#include "welk_core/util/log.hpp"

namespace welk_core::domain {

namespace {

// Whether the message's writes are to be kept.
bool apply_one(const im_core::ZavikMessage& message, const core::DatabaseHandle& db,
               std::vector<im_core::ImEvent>& events) {
  // The NewMessage event is added before processing, so it stays in the list even when processing
  // of this message fails.
  events.emplace_back(im_core::im_event::NewMessage{message.from_name, message.text});
  im_service_log().debug("Received zavik message: id={}, from={}, text={}",
                         util::log_value(message.id), util::log_value(message.from_name),
                         util::log_value(message.text));
  auto processed = process_board_sync_message(db, message, events);
  if (!processed) {
    im_service_log().error("Failed to process zavik message: {}", processed.error().to_string());
  }
  return processed.has_value();
}

}  // namespace

std::expected<void, core::DatabaseError> store_board_sync_batch(
    const std::vector<im_core::ZavikMessage>& messages, const core::DatabaseHandle& db,
    std::vector<im_core::ImEvent>& events) {
  auto transaction = core::Transaction::begin(db);
  // A transaction that cannot begin, for example while the board is busy, returns before any
  // message is announced or written.
  if (!transaction) return std::unexpected(std::move(transaction.error()));
  for (const auto& message : messages) {
    auto savepoint = core::Savepoint::begin(*transaction);
    // Each message gets a fresh savepoint, so a failure rolls back only to the point just before
    // that message.
    if (!savepoint) return std::unexpected(std::move(savepoint.error()));
    if (!apply_one(message, db, events)) continue;  // the savepoint undoes what it wrote
    if (auto released = savepoint->release(); !released) {
      return std::unexpected(std::move(released.error()));
    }
  }
  // Nothing is kept unless this commit succeeds, even for messages whose savepoints were released.
  return transaction->commit();
}

}  // namespace welk_core::domain
