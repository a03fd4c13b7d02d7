#pragma once

#include "welk_core/core/database_handle.hpp"
#include "welk_core/domain/im_service.hpp"
#include "welk_core/im_core/board_sync_message.hpp"

namespace welk_core::domain {

// Applies one received board-sync message on the worker: announces it (NewMessage), logs it,
// processes it with the stored event sender held, and logs a failure ("Failed to process
// zavik message: {}"). Whether the service runs was decided when the message arrived.
void board_sync_message_task(const im_core::ZavikMessage& message, const core::DatabaseHandle& db,
                             const EventSenderSlot& events);

}  // namespace welk_core::domain
