// The sending half of board sync: operations of the IM service.

#include <fmt/format.h>

#include "welk_core/domain/board_sync_chat_message.hpp"
#include "welk_core/domain/im_service.hpp"
#include "welk_core/domain/im_service_log.hpp"
#include "welk_core/im_core/topic_level.hpp"
#include "welk_core/im_core/transport/mqtt_client.hpp"
#include "welk_core/services/user_services.hpp"
#include "welk_core/util/log.hpp"

namespace welk_core::domain {

using im_core::ImError;

// Looks the current account up in the database on every call, and gives the same error when no
// account is current, when the lookup fails and when it finds no row.
std::expected<std::string, ImError> ImService::get_user_address() const {
  const auto failed = [] {
    return std::unexpected(ImError("Failed to get user address from database"));
  };
  if (!current_user_) return failed();
  auto user = services::find_user_by_acc(db_, *current_user_);
  if (!user || !*user) return failed();
  return (*user)->user_addr;
}

// Unlike get_user_address, this reads only the address cached in user_addr_ and never touches the
// database; it fails while that cache is empty.
std::expected<std::string, ImError> ImService::started_user_address() const {
  if (!user_addr_) return std::unexpected(ImError("Failed to get user address from database"));
  return *user_addr_;
}

namespace {

// Bytes as mebibytes to one decimal: 1,572,864 bytes gives "1.5".
std::string megabytes(std::size_t bytes) {
  return fmt::format("{:.1f}", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

}  // namespace

// Builds the sync chat message for one changed row and writes it to the outbox inside the caller's
// transaction, so the row and its record commit or roll back together; nothing is published here.
// An absent address or an oversized message gives Unsendable, and a failed outbox write gives
// Failed.
std::expected<void, RecordError> ImService::record(core::Transaction& transaction,
                                                   ChangeAction action,
                                                   const entity::BoardData& row) {
  const auto unsendable = [](std::string reason) {
    return std::unexpected(RecordError{RecordError::Kind::Unsendable, std::move(reason)});
  };
  if (!user_addr_) return unsendable("no user address to send to");
  const std::string& user_addr = *user_addr_;
  // The room comes from the user's own address and is passed as both sender and recipient room, so
  // every device of that user shares it.
  const std::string room = im_core::board_sync_room(user_addr);
  const std::string text = action == ChangeAction::Deleted ? im_core::delete_sync_text(row.title)
                                                           : std::string(im_core::update_sync_text);
  const std::string envelope =
      im_core::serialize_board_sync_envelope({im_core::board_row_to_package(row), text});
  // Without a current account the address stands in as the sender name.
  const std::string from_name = current_user_ ? *current_user_ : user_addr;
  const std::string topic = im_core::board_sync_topic(room);
  const std::string message =
      im_core::serialize_chat_message(build_chat_message(envelope, room, room, from_name));
  // Refused before it is recorded: the broker would never take it.
  const std::uint32_t limit = im_core_.config().max_packet_size;
  // The log keeps the transport's own reason, while the caller gets a short text with both sizes
  // in MB.
  if (auto valid = im_core::transport::check_publish(topic, 1, message.size(), limit); !valid) {
    im_service_log().error("Board sync message of item {} not recorded: {}", row.id,
                           valid.error().to_string());
    return unsendable(fmt::format("too large ({} MB, the limit is {} MB)",
                                  megabytes(message.size()), megabytes(limit)));
  }
  if (auto recorded = outbox_.record(transaction, row.id, topic, message); !recorded) {
    return std::unexpected(
        RecordError{RecordError::Kind::Failed,
                    fmt::format("Failed to record the change for the other devices: {}",
                                recorded.error().to_string())});
  }
  im_service_log().info("Recorded board sync message: action={}, board_id={}, title={}, room={}",
                        to_string(action), row.id, util::log_value(row.title), room);
  return {};
}

// Messages written by record are published only by this call, so it belongs after the recording
// transaction has committed.
void ImService::send_recorded() { outbox_.send_waiting(); }

}  // namespace welk_core::domain
