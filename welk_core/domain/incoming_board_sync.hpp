#pragma once

// Applying a received board-sync message to the local board, newest version wins: a change
// replaces the stored item only when newer (sync_versions.hpp), or creates it when missing
// unless it was deleted at a version at least as new; a delete removes a stored version that is
// not newer and remembers the id. Skipped messages are one info line each. An unknown sync text
// is refused. Each applied change gives an event for the caller to send once what it stored is
// committed.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "welk_core/core/database_handle.hpp"
#include "welk_core/im_core/board_sync_message.hpp"
#include "welk_core/im_core/board_sync_package.hpp"
#include "welk_core/im_core/im_error.hpp"
#include "welk_core/im_core/im_event.hpp"

namespace welk_core::domain {

// The events of what it applied are appended to `events`.
std::expected<void, im_core::ImError> process_board_sync_message(
    const core::DatabaseHandle& db, const im_core::ZavikMessage& message,
    std::vector<im_core::ImEvent>& events);

// Stores the package as an item under `id` (else the package's id, else a new one); a stored id
// is updated instead. Announced as "created" either way.
std::expected<void, im_core::ImError> create_board_from_package(
    im_core::ZavikBoardPackage package, std::optional<std::string> id,
    const core::DatabaseHandle& db, std::vector<im_core::ImEvent>& events);

}  // namespace welk_core::domain
