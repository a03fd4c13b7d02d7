#include "welk_core/domain/sync_versions.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "welk_core/entity/board_data_type.hpp"

namespace welk_core::domain {

namespace {

using core::SqlValue;

nlohmann::json optional_value(const std::optional<std::int64_t>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}
nlohmann::json optional_value(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// The fields a change carries, as the store keeps them: a done time counts only on a Done item,
// the one place where a row may still hold a value its change did not give.
struct Fields {
  std::string_view type_name;
  const std::string& title;
  const std::string& content;
  const std::string& status;
  std::int64_t created_at;
  std::optional<std::int64_t> start_time;
  std::optional<std::int64_t> due_time;
  std::optional<std::int64_t> done_time;
  bool pin;
  bool favo;
  const std::optional<std::string>& goal_type;
};

std::string canonical_form(const Fields& f) {
  const nlohmann::json form = {
      f.type_name,
      f.title,
      f.content,
      f.status,
      f.created_at,
      optional_value(f.start_time),
      optional_value(f.due_time),
      optional_value(f.status == "Done" ? f.done_time : std::nullopt),
      f.pin,
      f.favo,
      optional_value(f.goal_type),
  };
  return form.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

ItemVersion version_of(const entity::BoardData& row) {
  // Start and due fall back to each other as a received change's do.
  const auto start = row.start_time ? row.start_time : row.due_time;
  const auto due = row.due_time ? row.due_time : row.start_time;
  return {
      row.updated_at,
      canonical_form({entity::to_string(entity::board_data_type_from_name_or_todo(row.type_name)),
                      row.title, row.content, row.status, row.created_at, start, due, row.done_time,
                      row.pin != 0, row.favo != 0, row.goal_type})};
}

ItemVersion version_of(const services::board_data_services::BoardDataInput& change) {
  static const std::string todo = "Todo";
  const std::string& status = change.status ? *change.status : todo;
  return {change.updated_at.value_or(0),
          canonical_form({entity::to_string(change.board_type), change.title, change.content,
                          status, change.created_at.value_or(0), change.start_time, change.due_time,
                          change.done_time, change.pin.value_or(0) != 0,
                          change.favo.value_or(0) != 0, change.goal_type})};
}

std::expected<void, core::DatabaseError> remember_deleted(const core::DatabaseHandle& db,
                                                          std::string_view id, std::int64_t version,
                                                          const util::Clock& clock) {
  auto created = db.execute(fmt::format("CREATE TABLE IF NOT EXISTS {} (id TEXT PRIMARY KEY, "
                                        "version INTEGER NOT NULL, remembered_at INTEGER NOT NULL)",
                                        tombstone_table),
                            {});
  if (!created) return std::unexpected(std::move(created.error()));
  const std::int64_t now = clock();
  auto expired = db.execute(fmt::format("DELETE FROM {} WHERE remembered_at < ?", tombstone_table),
                            {SqlValue{now - tombstone_lifetime_seconds}});
  if (!expired) return std::unexpected(std::move(expired.error()));
  auto remembered = db.execute(
      fmt::format("INSERT INTO {0} (id, version, remembered_at) VALUES (?, ?, ?) "
                  "ON CONFLICT (id) DO UPDATE SET version = max({0}.version, excluded.version), "
                  "remembered_at = excluded.remembered_at",
                  tombstone_table),
      {SqlValue{std::string(id)}, SqlValue{version}, SqlValue{now}});
  if (!remembered) return std::unexpected(std::move(remembered.error()));
  return {};
}

std::expected<std::optional<std::int64_t>, core::DatabaseError> deleted_version(
    const core::DatabaseHandle& db, std::string_view id) {
  // Nothing was ever deleted on a board without the table.
  auto table = db.query_first("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?",
                              {SqlValue{tombstone_table}}, [](const core::Row&) {
                                return std::expected<bool, core::DatabaseError>(true);
                              });
  if (!table) return std::unexpected(std::move(table.error()));
  if (!*table) return std::nullopt;
  auto version =
      db.query_first(fmt::format("SELECT version FROM {} WHERE id = ?", tombstone_table),
                     {SqlValue{std::string(id)}},
                     [](const core::Row& row) -> std::expected<std::int64_t, core::DatabaseError> {
                       auto value = row.integer("version");
                       if (!value) return std::unexpected(std::move(value.error()));
                       if (!*value)
                         return std::unexpected(core::DatabaseError::missing_value("version"));
                       return **value;
                     });
  if (!version) return std::unexpected(std::move(version.error()));
  return *version;
}

}  // namespace welk_core::domain
