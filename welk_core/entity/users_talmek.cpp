/*
 * Defines the users_talmek table and turns one of its rows into a UserRow. Every column is read as
 * optional text, and then the two columns that UserRow holds as plain strings are required.
 */
#include "welk_core/entity/users_talmek.hpp"

#include <iterator>

#include "welk_core/entity/column_defs.hpp"

namespace welk_core::entity {

core::TableSchema users_talmek_schema() {
  return {
      "users_talmek",
      {required("user_nick_name", text), key_column("user_addr"), nullable("user_avatar_url", text),
       nullable("user_acc", text), nullable("user_password", text), nullable("user_gender", text),
       nullable("user_sign", text), nullable("client_id", text)},
      {},
      {}};
}

std::expected<UserRow, core::DatabaseError> read_user_row(const core::Row& row) {
  constexpr const char* names[] = {"user_nick_name", "user_addr",   "user_avatar_url", "user_acc",
                                   "user_password",  "user_gender", "user_sign",       "client_id"};
  // There is one slot per entry of names, in UserRow's member order, so index i in both arrays is
  // the same column.
  std::optional<std::string> fields[std::size(names)];
  for (std::size_t i = 0; i < std::size(names); ++i) {
    auto value = row.text(names[i]);
    // All eight columns are read before any NULL check, so a failed read of a later column is
    // returned ahead of a NULL user_nick_name.
    if (!value) return std::unexpected(std::move(value.error()));
    fields[i] = std::move(*value);
  }
  // Indices 0 and 1 are user_nick_name and user_addr; when both are NULL, the error names
  // user_nick_name.
  for (std::size_t i = 0; i < 2; ++i) {
    if (!fields[i]) return std::unexpected(core::DatabaseError::missing_value(names[i]));
  }
  return UserRow{.user_nick_name = std::move(*fields[0]),
                 .user_addr = std::move(*fields[1]),
                 .user_avatar_url = std::move(fields[2]),
                 .user_acc = std::move(fields[3]),
                 .user_password = std::move(fields[4]),
                 .user_gender = std::move(fields[5]),
                 .user_sign = std::move(fields[6]),
                 .client_id = std::move(fields[7])};
}

}  // namespace welk_core::entity
