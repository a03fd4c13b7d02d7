#pragma once

// Statements on `board_data`: each operation runs one statement with bound parameters, and
// insert and update read the stored row back in the same statement (RETURNING).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "welk_core/core/database_error.hpp"
#include "welk_core/core/database_handle.hpp"
#include "welk_core/entity/board_data.hpp"
#include "welk_core/entity/board_data_change_set.hpp"

namespace welk_core::entity {

// "SELECT board_data.id, …, board_data.is_featured FROM board_data": every column in column
// order, no filter; callers append their clauses.
const std::string& select_board_data();

std::expected<std::optional<BoardData>, core::DatabaseError> find_board_data_by_id(
    const core::DatabaseHandle& db, std::string_view id);

// Writes the set and unchanged entries; unset ones are left out and so stored as NULL.
// No row back is "Failed to find inserted item".
std::expected<BoardData, core::DatabaseError> insert_board_data_row(const core::DatabaseHandle& db,
                                                                    BoardDataChangeSet changes);

// Keyed by the `id` entry; writes the set entries other than `id`. No row with that id is
// "None of the records are updated".
std::expected<BoardData, core::DatabaseError> update_board_data_row(const core::DatabaseHandle& db,
                                                                    BoardDataChangeSet changes);

// The number of rows deleted, 0 or 1.
std::expected<std::uint64_t, core::DatabaseError> delete_board_data_by_id(
    const core::DatabaseHandle& db, std::string_view id);

}  // namespace welk_core::entity
