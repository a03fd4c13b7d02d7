#pragma once

#include <expected>
#include <vector>

#include "welk_core/core/database_error.hpp"
#include "welk_core/core/database_handle.hpp"
#include "welk_core/im_core/board_sync_message.hpp"
#include "welk_core/im_core/im_event.hpp"

namespace welk_core::domain {

// One try at storing a batch of received board-sync messages, in order, in one transaction with
// a savepoint per message: a message that fails is rolled back alone and logged ("Failed to
// process zavik message: {}"), the others are kept. Each message is announced (NewMessage),
// logged and processed as if it came alone; `events` gets what the batch announces, to be sent
// only once this returns success, so every change they name can be read and nobody waits for
// the channel while the batch keeps the database. Fails, with nothing stored, when the
// transaction cannot begin or commit (the board busy for the handle's patience, among others).
std::expected<void, core::DatabaseError> store_board_sync_batch(
    const std::vector<im_core::ZavikMessage>& messages, const core::DatabaseHandle& db,
    std::vector<im_core::ImEvent>& events);

}  // namespace welk_core::domain
