#pragma once

// How the application reaches messaging: the user's address that board sync publishes to, and
// the record of a change for the other devices, made in the transaction that stores the change
// and sent once it has committed. The run loop adapts the IM service to it; tests record what
// goes through.

#include <expected>
#include <string>
#include <string_view>

#include "welk_core/core/database_handle.hpp"
#include "welk_core/entity/board_data.hpp"
#include "welk_core/im_core/im_error.hpp"

namespace vesk::tui::app {

class ImLink {
 public:
  virtual ~ImLink() = default;

  // The user's board-sync address, or why there is none.
  virtual std::expected<std::string, welk_core::im_core::ImError> user_address() = 0;

  // Records one change of `row` ("created", "updated" or "deleted") for the room of `address`
  // through `db`, inside the transaction that stores the change.
  virtual std::expected<void, welk_core::im_core::ImError> record_board_sync(
      const welk_core::core::DatabaseHandle& db, std::string_view action,
      const std::string& address, const welk_core::entity::BoardData& row) = 0;

  // Sends what was recorded, once its transaction has committed.
  virtual void send_recorded() = 0;
};

}  // namespace vesk::tui::app
