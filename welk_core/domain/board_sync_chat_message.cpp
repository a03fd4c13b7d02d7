/*
 * Builds an outgoing ChatText message from the caller's strings. It stamps the message with a
 * fresh UUID, the current Unix time and this client's device label.
 */
#include "welk_core/domain/board_sync_chat_message.hpp"

#include "welk_core/util/clock.hpp"
#include "welk_core/util/uuid.hpp"

namespace welk_core::domain {

im_core::ChatMessage build_chat_message(std::string text, std::string room_id, std::string from_id,
                                        std::string from_name) {
  im_core::ChatMessage message;
  message.header.id = util::new_uuid_v4();
  message.header.type = im_core::MessageType::ChatText;
  message.header.from_id = std::move(from_id);
  message.header.from_name = std::move(from_name);
  message.header.send_time = util::unix_now();
  // The label is a string_view constant, so it is copied into an owned string here. The device
  // type is always Desktop, whatever the caller passes.
  message.header.device_name = std::string(client_label);
  message.header.device_type = "Desktop";
  message.text = std::move(text);
  message.room_id = std::move(room_id);
  return message;
}

}  // namespace welk_core::domain
