#include "vesk/tui/im_service_link.hpp"

namespace vesk::tui {

std::expected<std::string, std::string> ImServiceLink::user_address() {
  auto address = service_->get_user_address();
  if (!address) return std::unexpected(address.error().to_string());
  return std::move(*address);
}

std::expected<void, std::string> ImServiceLink::send_board_sync(
    std::string_view action, const std::string& address, const welk_core::entity::BoardData& row) {
  auto sent = service_->send_board_sync(action, row, address);
  if (!sent) return std::unexpected(sent.error().to_string());
  return {};
}

}  // namespace vesk::tui
