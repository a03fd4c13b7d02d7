#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "welk_core/core/database_error.hpp"
#include "welk_core/core/database_handle.hpp"
#include "welk_core/entity/users_talmek.hpp"

namespace welk_core::services {

using entity::UserRow;

std::expected<std::optional<UserRow>, core::DatabaseError> find_user_by_addr(
    const core::DatabaseHandle& handle, std::string_view addr);

// With several rows of the same account, the one stored first.
std::expected<std::optional<UserRow>, core::DatabaseError> find_user_by_acc(
    const core::DatabaseHandle& handle, std::string_view acc);

// Both write every column; an absent field writes NULL.
std::expected<UserRow, core::DatabaseError> insert_users_talmek_row(
    const core::DatabaseHandle& handle, const UserRow& row);
std::expected<UserRow, core::DatabaseError> update_users_talmek_row(
    const core::DatabaseHandle& handle, const UserRow& row);

// Inserts the row, or replaces the stored row of its address whole.
std::expected<UserRow, core::DatabaseError> upsert_user(const core::DatabaseHandle& handle,
                                                        const UserRow& row);

}  // namespace welk_core::services
