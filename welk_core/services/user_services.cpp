/*
 * Reads and writes rows of the users_talmek table through a DatabaseHandle, each call being one
 * parameterized statement whose row is turned into a UserRow by entity::read_user_row. The lookups
 * fetch at most one row, by address or by account. Insert and update end in RETURNING, so the row
 * as stored comes back from the same statement, and an empty result becomes a DatabaseError.
 * upsert_user first looks the address up, then picks update or insert, so it runs two statements.
 */
#include "welk_core/services/user_services.hpp"

#include <string>

namespace welk_core::services {

namespace {

using core::SqlValue;

// Names the same eight columns in the same order as returning_columns, since results of both go
// through the one reader, read_user_row.
constexpr std::string_view select_users_talmek =
    "SELECT users_talmek.user_nick_name, users_talmek.user_addr, users_talmek.user_avatar_url, "
    "users_talmek.user_acc, users_talmek.user_password, users_talmek.user_gender, "
    "users_talmek.user_sign, users_talmek.client_id FROM users_talmek";

// An update that matches no row returns no row here, which is how update_users_talmek_row tells
// that nothing was changed.
constexpr std::string_view returning_columns =
    " RETURNING user_nick_name, user_addr, user_avatar_url, user_acc, user_password, "
    "user_gender, user_sign, client_id";

// The limit is a bound parameter; both lookups bind 1, so query_first sees at most one row.
const std::string find_by_addr =
    std::string(select_users_talmek) + " WHERE users_talmek.user_addr = ? LIMIT ?";

// Ordered by rowid so that the first stored row of an account is found, whatever the plan.
const std::string find_by_acc = std::string(select_users_talmek) +
                                " WHERE users_talmek.user_acc = ? ORDER BY users_talmek.rowid"
                                " LIMIT ?";

// Placeholders bind in this column order, which is the order of the values in
// insert_users_talmek_row; changing one without the other puts values into the wrong columns.
const std::string insert_row =
    "INSERT INTO users_talmek (user_nick_name, user_addr, user_avatar_url, user_acc, "
    "user_password, user_gender, user_sign, client_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)" +
    std::string(returning_columns);

// The address is the key, so it is not in SET and is bound last, after the seven SET values,
// matching the order of values in update_users_talmek_row.
const std::string update_row =
    "UPDATE users_talmek SET user_nick_name = ?, user_avatar_url = ?, user_acc = ?, "
    "user_password = ?, user_gender = ?, user_sign = ?, client_id = ? "
    "WHERE users_talmek.user_addr = ?" +
    std::string(returning_columns);

}  // namespace

std::expected<std::optional<UserRow>, core::DatabaseError> find_user_by_addr(
    const core::DatabaseHandle& handle, std::string_view addr) {
  // No matching row gives an empty optional, not an error; the comparison is exact, so "addr-x"
  // does not find "Addr-X".
  return handle.query_first(find_by_addr, {SqlValue{std::string(addr)}, SqlValue{std::int64_t{1}}},
                            entity::read_user_row);
}

std::expected<std::optional<UserRow>, core::DatabaseError> find_user_by_acc(
    const core::DatabaseHandle& handle, std::string_view acc) {
  // The account is bound as text, so "" finds a row whose account is the empty string and never
  // one whose account is NULL.
  return handle.query_first(find_by_acc, {SqlValue{std::string(acc)}, SqlValue{std::int64_t{1}}},
                            entity::read_user_row);
}

std::expected<UserRow, core::DatabaseError> insert_users_talmek_row(
    const core::DatabaseHandle& handle, const UserRow& row) {
  auto stored =
      handle.query_first(insert_row,
                         {SqlValue{row.user_nick_name}, SqlValue{row.user_addr},
                          core::sql_value(row.user_avatar_url), core::sql_value(row.user_acc),
                          core::sql_value(row.user_password), core::sql_value(row.user_gender),
                          core::sql_value(row.user_sign), core::sql_value(row.client_id)},
                         entity::read_user_row);
  if (!stored) return std::unexpected(std::move(stored.error()));
  // A statement that succeeds but returns no row is turned into record_not_found, since this
  // function's result has no empty case.
  if (!*stored) {
    return std::unexpected(core::DatabaseError::record_not_found("Failed to find inserted item"));
  }
  return std::move(**stored);
}

std::expected<UserRow, core::DatabaseError> update_users_talmek_row(
    const core::DatabaseHandle& handle, const UserRow& row) {
  auto stored =
      handle.query_first(update_row,
                         {SqlValue{row.user_nick_name}, core::sql_value(row.user_avatar_url),
                          core::sql_value(row.user_acc), core::sql_value(row.user_password),
                          core::sql_value(row.user_gender), core::sql_value(row.user_sign),
                          core::sql_value(row.client_id), SqlValue{row.user_addr}},
                         entity::read_user_row);
  if (!stored) return std::unexpected(std::move(stored.error()));
  // No returned row means no stored row has this address; nothing is inserted in its place.
  if (!*stored) return std::unexpected(core::DatabaseError::record_not_updated());
  return std::move(**stored);
}

std::expected<UserRow, core::DatabaseError> upsert_user(const core::DatabaseHandle& handle,
                                                        const UserRow& row) {
  auto found = find_user_by_addr(handle, row.user_addr);
  // A failed lookup is returned as is, and nothing is written.
  if (!found) return std::unexpected(std::move(found.error()));
  // The whole row is written, so a stored row upserted with only a nick name and address loses its
  // avatar, password and other values.
  if (*found) return update_users_talmek_row(handle, row);
  return insert_users_talmek_row(handle, row);
}

}  // namespace welk_core::services
