/*
 * Turns TableSchema and ColumnDef data into the SQL text that schema synchronisation runs: a whole
 * CREATE TABLE, one ADD COLUMN, or one unique index. Every identifier is wrapped in double quotes.
 * column_definition is shared by table creation and column addition, so both write the same clause
 * for a column.
 */
#include "welk_core/core/table_schema.hpp"

#include <fmt/format.h>

namespace welk_core::core {

namespace {

// Quoting lets names containing hyphens, such as pk-t or idx-t-c, serve as identifiers.
std::string quoted(std::string_view name) { return fmt::format("\"{}\"", name); }

std::string_view type_name(SqlType type) {
  switch (type) {
    case SqlType::Text: return "text";
    case SqlType::Integer: return "integer";
    // real_decimal is not a built-in type name. Under SQLite's affinity rules a declared type
    // containing REAL gets REAL affinity.
    case SqlType::RealDecimal: return "real_decimal";
  }
  // Reached only for a value outside the listed enumerators; text is the fallback.
  return "text";
}

std::string_view action_text(ForeignKeyAction action) {
  switch (action) {
    case ForeignKeyAction::NoAction: return "NO ACTION";
  }
  return "NO ACTION";
}

}  // namespace

std::string column_definition(const ColumnDef& column) {
  std::string text = fmt::format("{} {}", quoted(column.name), type_name(column.type));
  if (column.not_null) text += " NOT NULL";
  if (column.primary_key) text += " PRIMARY KEY";
  if (column.unique) text += " UNIQUE";
  return text;
}

std::string create_table_statement(const TableSchema& table) {
  std::vector<std::string> items;
  for (const auto& column : table.columns) items.push_back(column_definition(column));
  // A one-column key is written by its column's PRIMARY KEY flag, so the table constraint appears
  // only for two or more columns.
  if (table.composite_key.size() > 1) {
    std::vector<std::string> key;
    for (const auto& column : table.composite_key) key.push_back(quoted(column));
    items.push_back(fmt::format("CONSTRAINT {} PRIMARY KEY ({})",
                                quoted(fmt::format("pk-{}", table.name)), fmt::join(key, ", ")));
  }
  for (const auto& fk : table.foreign_keys) {
    items.push_back(fmt::format("FOREIGN KEY ({}) REFERENCES {} ({}) ON DELETE {} ON UPDATE {}",
                                quoted(fk.column), quoted(fk.ref_table), quoted(fk.ref_column),
                                action_text(fk.on_delete), action_text(fk.on_update)));
  }
  // For example, table t with id (text, primary key) and n (integer, not null) gives: CREATE TABLE
  // IF NOT EXISTS "t" ( "id" text PRIMARY KEY, "n" integer NOT NULL ).
  return fmt::format("CREATE TABLE IF NOT EXISTS {} ( {} )", quoted(table.name),
                     fmt::join(items, ", "));
}

std::string add_column_statement(std::string_view table, const ColumnDef& column) {
  return fmt::format("ALTER TABLE {} ADD COLUMN {}", quoted(table), column_definition(column));
}

std::string unique_index_statement(std::string_view table, std::string_view column) {
  return fmt::format("CREATE UNIQUE INDEX IF NOT EXISTS {} ON {} ({})",
                     quoted(fmt::format("idx-{}-{}", table, column)), quoted(table),
                     quoted(column));
}

}  // namespace welk_core::core
