// The sending half of board sync: operations of the IM service.

#include <fmt/format.h>

#include "welk_core/domain/board_sync_chat_message.hpp"
#include "welk_core/domain/im_service.hpp"
#include "welk_core/domain/im_service_log.hpp"
#include "welk_core/im_core/topic_level.hpp"
#include "welk_core/im_core/transport/mqtt_client.hpp"
#include "welk_core/services/user_services.hpp"

namespace welk_core::domain {

using im_core::ImError;

std::expected<std::string, ImError> ImService::get_user_address() const {
  const auto failed = [] {
    return std::unexpected(ImError("Failed to get user address from database"));
  };
  if (!current_user_) return failed();
  auto user = services::find_user_by_acc(db_, *current_user_);
  if (!user || !*user) return failed();
  return (*user)->user_addr;
}

std::expected<std::string, ImError> ImService::started_user_address() const {
  if (!user_addr_) return std::unexpected(ImError("Failed to get user address from database"));
  return *user_addr_;
}

std::expected<void, ImError> ImService::record_board_sync(const core::DatabaseHandle& db,
                                                          std::string_view action,
                                                          const entity::BoardData& board,
                                                          std::string_view user_addr) {
  const auto failed = [](ImError cause) {
    return std::unexpected(
        ImError::caused_by("Failed to send board sync message", std::move(cause)));
  };
  // A '/' would publish into another topic; '+' and '#' are refused by the client as well.
  if (auto valid = im_core::check_topic_level("user address", user_addr); !valid) {
    return failed(valid.error());
  }
  const std::string room = im_core::board_sync_room(user_addr);
  const std::string text = action == "deleted" ? im_core::delete_sync_text(board.title)
                                               : std::string(im_core::update_sync_text);
  const std::string envelope =
      im_core::serialize_board_sync_envelope({im_core::board_row_to_package(board), text});
  const std::string from_name = current_user_ ? *current_user_ : std::string(user_addr);
  const std::string topic = im_core::board_sync_topic(room);
  const std::string message =
      im_core::serialize_chat_message(build_chat_message(envelope, room, room, from_name));
  // Refused before it is recorded: the broker would never take it.
  if (auto valid = im_core::transport::check_publish(topic, 1, message.size(),
                                                     im_core_.config().max_packet_size);
      !valid) {
    return failed(valid.error());
  }
  if (auto recorded = outbox_.record(db, board.id, topic, message); !recorded) {
    return failed(ImError(recorded.error().to_string()));
  }
  im_service_log().info("Sent board sync message: action={}, board_id={}, title={}, room={}",
                        action, board.id, board.title, room);
  return {};
}

void ImService::send_recorded_board_sync() { outbox_.send_waiting(); }

}  // namespace welk_core::domain
