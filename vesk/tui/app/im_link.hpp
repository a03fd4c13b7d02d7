#pragma once

// How the application reaches messaging: the user's address that board sync publishes to, and
// the publish itself. The run loop adapts the IM service to it; tests record what goes through.

#include <expected>
#include <string>
#include <string_view>

#include "welk_core/entity/board_data.hpp"
#include "welk_core/im_core/im_error.hpp"

namespace vesk::tui::app {

class ImLink {
 public:
  virtual ~ImLink() = default;

  // The user's board-sync address, or why the lookup failed.
  virtual std::expected<std::string, welk_core::im_core::ImError> user_address() = 0;

  // Publishes one change of `row` ("created", "updated" or "deleted") to the room of `address`.
  virtual std::expected<void, welk_core::im_core::ImError> send_board_sync(
      std::string_view action, const std::string& address,
      const welk_core::entity::BoardData& row) = 0;
};

}  // namespace vesk::tui::app
