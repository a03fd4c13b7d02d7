/*
 * Reads only the type name and status of every board item, newest created first with rowid
 * breaking ties, for counting. Each row goes through required, which turns a read error or a null
 * column into a DatabaseError. That error stops the whole query, and the caller receives it as
 * text.
 */
#include "src/stats_scan.hpp"

namespace vesk_module {
namespace {

namespace core = welk_core::core;

// A NOT NULL column read through the row; null or absent is the store's missing-value error.
template <class Value>
bool required(const std::expected<std::optional<Value>, core::DatabaseError>& fetched,
              std::string_view column, Value& out, std::optional<core::DatabaseError>& error) {
  // On false, error holds the reason and the row callback returns it; on true, error is left
  // untouched.
  if (!fetched) {
    error = fetched.error();
    return false;
  }
  if (!*fetched) {
    error = core::DatabaseError::missing_value(column);
    return false;
  }
  out = std::move(**fetched);
  return true;
}

}  // namespace

std::expected<std::vector<TypeAndStatus>, std::string> scan_types_and_statuses(
    const core::DatabaseHandle& db) {
  auto rows = db.query_all(
      "SELECT board_data.type_name, board_data.status FROM board_data "
      "ORDER BY board_data.created_at DESC, board_data.rowid ASC",
      {}, [](const core::Row& row) -> std::expected<TypeAndStatus, core::DatabaseError> {
        TypeAndStatus item;
        std::optional<core::DatabaseError> error;
        // The && stops at the first failing column, so error always holds a value when it is
        // unwrapped below.
        if (required(row.text("type_name"), "type_name", item.type_name, error) &&
            required(row.text("status"), "status", item.status, error)) {
          return item;
        }
        return std::unexpected(std::move(*error));
      });
  if (!rows) return std::unexpected(rows.error().to_string());
  return std::move(*rows);
}

}  // namespace vesk_module
