#pragma once

// Shorthands that keep the table definitions close to their column tables.

#include <string>

#include "welk_core/core/table_schema.hpp"

namespace welk_core::entity {

constexpr core::SqlType text = core::SqlType::Text;
constexpr core::SqlType integer = core::SqlType::Integer;
constexpr core::SqlType real_decimal = core::SqlType::RealDecimal;

// text NOT NULL PRIMARY KEY
inline core::ColumnDef key_column(std::string name) {
  return {std::move(name), text, true, true, false};
}
inline core::ColumnDef required(std::string name, core::SqlType type) {
  return {std::move(name), type, true, false, false};
}
inline core::ColumnDef required_unique(std::string name, core::SqlType type) {
  return {std::move(name), type, true, false, true};
}
inline core::ColumnDef nullable(std::string name, core::SqlType type) {
  return {std::move(name), type, false, false, false};
}
// ON DELETE NO ACTION ON UPDATE NO ACTION
inline core::ForeignKeyDef references(std::string column, std::string table, std::string to) {
  return {std::move(column), std::move(table), std::move(to)};
}

}  // namespace welk_core::entity
