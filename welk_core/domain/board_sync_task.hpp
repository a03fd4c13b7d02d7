#pragma once

#include <vector>

#include "welk_core/core/database_handle.hpp"
#include "welk_core/domain/im_service.hpp"
#include "welk_core/im_core/board_sync_message.hpp"

namespace welk_core::domain {

// Applies a batch of received board-sync messages on the worker, in order, in one transaction
// with a savepoint per message: a message that fails is rolled back alone and logged ("Failed
// to process zavik message: {}"), the others are kept. Each message is announced (NewMessage),
// logged and processed as if it came alone; the batch's events reach the stored event sender
// only once the transaction has committed, so every change they name can be read, and the
// worker never waits for the channel while it keeps the database. A batch that cannot be
// stored (the file busy for longer than the busy time-out) is tried again, its events dropped.
void apply_board_sync_batch(const std::vector<im_core::ZavikMessage>& messages,
                            const core::DatabaseHandle& db, const EventSenderSlot& events);

}  // namespace welk_core::domain
