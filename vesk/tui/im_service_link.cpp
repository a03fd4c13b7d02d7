#include "vesk/tui/im_service_link.hpp"

namespace vesk::tui {

using welk_core::im_core::ImError;

std::expected<std::string, ImError> ImServiceLink::user_address() {
  return service_->started_user_address();
}

std::expected<void, ImError> ImServiceLink::record_board_sync(
    const welk_core::core::DatabaseHandle& db, std::string_view action, const std::string& address,
    const welk_core::entity::BoardData& row) {
  return service_->record_board_sync(db, action, row, address);
}

void ImServiceLink::send_recorded() { service_->send_recorded_board_sync(); }

}  // namespace vesk::tui
