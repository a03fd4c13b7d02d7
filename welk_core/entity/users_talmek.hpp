#pragma once

#include <expected>
#include <optional>
#include <string>

#include "welk_core/core/database_error.hpp"
#include "welk_core/core/sqlite_statement.hpp"
#include "welk_core/core/table_schema.hpp"

namespace welk_core::entity {

// The row of each user who logged in on this machine, keyed by the user's address.
core::TableSchema users_talmek_schema();

struct UserRow {
  std::string user_nick_name;
  std::string user_addr;
  std::optional<std::string> user_avatar_url;
  std::optional<std::string> user_acc;
  std::optional<std::string> user_password;
  std::optional<std::string> user_gender;
  std::optional<std::string> user_sign;
  std::optional<std::string> client_id;

  bool operator==(const UserRow&) const = default;
};

// Reads the eight columns by name. NULL in `user_nick_name` or `user_addr` fails with
// "Missing value for column '{}'" for the first of them.
std::expected<UserRow, core::DatabaseError> read_user_row(const core::Row& row);

}  // namespace welk_core::entity
