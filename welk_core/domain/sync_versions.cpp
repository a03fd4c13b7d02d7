/*
 * Gives each board item a comparable version and keeps a tombstone table of deleted ids in the
 * board database. version_of pairs updated_at with a compact JSON array of the columns a received
 * change writes. remember_deleted creates the table on demand, drops expired ids and upserts the
 * id with the greater version. deleted_version first checks whether the table exists, so a board
 * that never deleted anything answers "not deleted" without gaining the table.
 */
#include "welk_core/domain/sync_versions.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace welk_core::domain {

namespace {

using core::SqlValue;

// An empty optional becomes JSON null, so an absent value and any present value give different
// forms.
nlohmann::json optional_value(const auto& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

ItemVersion version_of(const entity::BoardData& row) {
  // The columns a received change writes.
  const nlohmann::json form = {
      row.type_name,
      row.title,
      row.content,
      row.status,
      row.created_at,
      optional_value(row.start_time),
      optional_value(row.due_time),
      optional_value(row.done_time),
      row.pin,
      row.favo,
      optional_value(row.goal_type),
  };
  // Compact output, no ASCII escaping, and invalid UTF-8 replaced instead of throwing, so a
  // malformed title still yields a version.
  return {row.updated_at, form.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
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
  // Expiry goes by remembered_at, not by the version: at now = t0 + 30 days + 2, the ids
  // remembered before t0 + 2 are dropped.
  auto expired = db.execute(fmt::format("DELETE FROM {} WHERE remembered_at < ?", tombstone_table),
                            {SqlValue{now - tombstone_lifetime_seconds}});
  if (!expired) return std::unexpected(std::move(expired.error()));
  // On conflict the greater version stays, but remembered_at is always refreshed, so a late and
  // older delete extends the 30 days without lowering the version.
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
  // No table means no id was ever remembered.
  if (!*table) return std::nullopt;
  auto version =
      db.query_first(fmt::format("SELECT version FROM {} WHERE id = ?", tombstone_table),
                     {SqlValue{std::string(id)}},
                     [](const core::Row& row) -> std::expected<std::int64_t, core::DatabaseError> {
                       auto value = row.integer("version");
                       if (!value) return std::unexpected(std::move(value.error()));
                       // A NULL version is reported as an error, not as "not deleted".
                       if (!*value)
                         return std::unexpected(core::DatabaseError::missing_value("version"));
                       return **value;
                     });
  if (!version) return std::unexpected(std::move(version.error()));
  // An empty optional here means the table exists but holds no row for this id.
  return *version;
}

}  // namespace welk_core::domain
