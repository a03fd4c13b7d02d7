#include "vesk/tui/im_service_link.hpp"

namespace vesk::tui {

using welk_core::im_core::ImError;

std::expected<std::string, ImError> ImServiceLink::user_address() {
  return service_->get_user_address();
}

std::expected<void, ImError> ImServiceLink::send_board_sync(
    std::string_view action, const std::string& address, const welk_core::entity::BoardData& row) {
  return service_->send_board_sync(action, row, address);
}

}  // namespace vesk::tui
