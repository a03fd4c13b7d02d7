#include "welk_core/domain/board_sync_task.hpp"

#include <mutex>
#include <shared_mutex>

#include "welk_core/domain/im_service_log.hpp"
#include "welk_core/domain/incoming_board_sync.hpp"

namespace welk_core::domain {

void board_sync_message_task(const im_core::ZavikMessage& message, const core::DatabaseHandle& db,
                             const EventSenderSlot& events) {
  {
    std::shared_lock lock(events.mutex);
    if (events.sender)
      events.sender->send(im_core::im_event::NewMessage{message.from_name, message.text});
  }
  im_service_log().debug("Received zavik message: id={}, from={}, text={}", message.id,
                         message.from_name, message.text);
  std::shared_lock lock(events.mutex);
  if (auto processed = process_board_sync_message(db, message, events.sender); !processed) {
    im_service_log().error("Failed to process zavik message: {}", processed.error().to_string());
  }
}

}  // namespace welk_core::domain
