/*
 * Builds the `board_data` table definition from the column list: each column takes its name, type
 * and nullability from its column definition, `id` alone is the primary key, and two foreign keys
 * are added.
 */
#include "welk_core/entity/board_data_schema.hpp"

#include "welk_core/entity/board_data_column.hpp"

namespace welk_core::entity {

core::TableSchema board_data_schema() {
  core::TableSchema table;
  table.name = "board_data";
  for (BoardDataColumn column : board_data_columns()) {
    const auto def = board_data_column_def(column);
    table.columns.push_back({.name = std::string(board_data_column_name(column)),
                             .type = def.type,
                             .not_null = !def.nullable,
                             .primary_key = column == BoardDataColumn::Id});
  }
  // `parent_id` points back into `board_data` itself, so one item can be another's parent.
  table.foreign_keys = {
      {.column = "parent_id", .ref_table = "board_data", .ref_column = "id"},
      {.column = "project_id", .ref_table = "board_project", .ref_column = "id"},
  };
  return table;
}

}  // namespace welk_core::entity
