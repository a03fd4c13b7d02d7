#pragma once

// How the application reaches messaging: the user's address that board sync publishes to, and
// the publish itself. The run loop adapts the IM service to it; tests record what goes through.

#include <expected>
#include <string>
#include <string_view>

#include "welk_core/entity/board_data.hpp"

namespace vesk::tui::app {

class ImLink {
 public:
  virtual ~ImLink() = default;

  // The user's board-sync address, or the lookup's error text.
  virtual std::expected<std::string, std::string> user_address() = 0;

  // Publishes one change of `row` ("created", "updated" or "deleted") to the room of `address`.
  virtual std::expected<void, std::string> send_board_sync(std::string_view action,
                                                           const std::string& address,
                                                           const welk_core::entity::BoardData& row) = 0;
};

}  // namespace vesk::tui::app
