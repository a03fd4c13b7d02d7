#include "welk_core/core/schema_sync.hpp"

#include <algorithm>
#include <set>
#include <string>

namespace welk_core::core {

namespace {

// Row reader shared by the name queries. A failed fetch passes its error on, and a NULL name is an
// error, so every listed name is real text.
std::expected<std::string, DatabaseError> read_name(const Row& row) {
  auto name = row.text("name");
  if (!name) return std::unexpected(name.error());
  if (!*name) return std::unexpected(DatabaseError::missing_value("name"));
  return std::move(**name);
}

// sqlite_sequence is the engine's own table for AUTOINCREMENT counters, so it is kept out of the
// set of existing tables.
std::expected<std::vector<std::string>, DatabaseError> table_names(const DatabaseHandle& handle) {
  return handle.query_all(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'", {},
      read_name);
}

std::expected<std::vector<std::string>, DatabaseError> column_names(const DatabaseHandle& handle,
                                                                    const std::string& table) {
  return handle.query_all("SELECT name FROM pragma_table_info(?)", {SqlValue{table}}, read_name);
}

// Columns that carry a unique index or UNIQUE constraint of their own.
std::expected<std::set<std::string>, DatabaseError> uniquely_indexed_columns(
    const DatabaseHandle& handle, const std::string& table) {
  // The column "unique" is quoted because UNIQUE is a keyword. The list covers CREATE UNIQUE INDEX
  // indexes as well as the automatic indexes behind UNIQUE constraints.
  auto indexes = handle.query_all("SELECT name FROM pragma_index_list(?) WHERE \"unique\" = 1",
                                  {SqlValue{table}}, read_name);
  if (!indexes) return std::unexpected(indexes.error());
  std::set<std::string> columns;
  for (const auto& index : *indexes) {
    auto indexed =
        handle.query_all("SELECT name FROM pragma_index_info(?)", {SqlValue{index}}, read_name);
    if (!indexed) return std::unexpected(indexed.error());
    // Only single-column indexes count. A column in a composite unique index such as (a, b) is not
    // unique by itself, so it still gets its own index later.
    if (indexed->size() == 1) columns.insert(indexed->front());
  }
  return columns;
}

std::expected<void, DatabaseError> extend_table(const DatabaseHandle& handle,
                                                const TableSchema& table) {
  auto existing = column_names(handle, table.name);
  if (!existing) return std::unexpected(existing.error());
  auto has = [&](const std::string& name) {
    return std::find(existing->begin(), existing->end(), name) != existing->end();
  };
  // Only columns that were already present are checked for a unique index. A column added in this
  // call carries UNIQUE in its own definition text.
  std::vector<const ColumnDef*> unique_existing;
  for (const auto& column : table.columns) {
    if (has(column.name)) {
      if (column.unique) unique_existing.push_back(&column);
      continue;
    }
    auto added = handle.execute(add_column_statement(table.name, column), {});
    if (!added) return std::unexpected(added.error());
  }
  // When no existing column is declared UNIQUE, the index queries are skipped entirely.
  if (unique_existing.empty()) return {};
  auto indexed = uniquely_indexed_columns(handle, table.name);
  if (!indexed) return std::unexpected(indexed.error());
  for (const ColumnDef* column : unique_existing) {
    // A column already covered, for example by UNIQUE in its CREATE TABLE, is left alone. The
    // others get "idx-{table}-{column}", and IF NOT EXISTS tolerates an index of that name made
    // earlier.
    if (indexed->contains(column->name)) continue;
    auto created = handle.execute(unique_index_statement(table.name, column->name), {});
    if (!created) return std::unexpected(created.error());
  }
  return {};
}

}  // namespace

std::vector<TableSchema> order_by_dependencies(std::vector<TableSchema> tables) {
  std::vector<bool> placed(tables.size(), false);
  std::set<std::string> pending;
  for (const auto& table : tables) pending.insert(table.name);
  // Repeated passes place a table once none of its foreign keys points at a still-pending table.
  // Given A→B, B→C in the order A, B, C: pass one places C, pass two B, pass three A, and pass
  // four finds nothing and stops.
  auto ready = [&](const TableSchema& table) {
    return std::none_of(table.foreign_keys.begin(), table.foreign_keys.end(),
                        [&](const ForeignKeyDef& fk) {
                          // A self-reference never blocks, so a tree table is not held back by
                          // itself. A table outside the list is never pending, so a reference to
                          // it does not block either.
                          return fk.ref_table != table.name && pending.contains(fk.ref_table);
                        });
  };
  std::vector<TableSchema> ordered;
  for (bool progressed = true; progressed;) {
    progressed = false;
    for (std::size_t i = 0; i < tables.size(); ++i) {
      if (placed[i] || !ready(tables[i])) continue;
      pending.erase(tables[i].name);
      ordered.push_back(std::move(tables[i]));
      placed[i] = true;
      progressed = true;
    }
  }
  // Tables still unplaced are in a cycle or depend on one. They are appended in their given order
  // so no definition is lost.
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (!placed[i]) ordered.push_back(std::move(tables[i]));
  }
  return ordered;
}

std::expected<void, DatabaseError> synchronise_schema(const DatabaseHandle& handle,
                                                      const std::vector<TableSchema>& tables) {
  // Names are read once before any change, so tables created later in this run are never looked up
  // again.
  auto names = table_names(handle);
  if (!names) return std::unexpected(names.error());
  std::set<std::string> existing(names->begin(), names->end());
  for (const auto& table : order_by_dependencies(tables)) {
    if (!existing.contains(table.name)) {
      auto created = handle.execute(create_table_statement(table), {});
      if (!created) return std::unexpected(created.error());
      continue;
    }
    if (auto extended = extend_table(handle, table); !extended) return extended;
  }
  return {};
}

}  // namespace welk_core::core
