#pragma once

#include <array>
#include <expected>
#include <optional>

#include "welk_core/core/database_error.hpp"
#include "welk_core/core/sqlite_statement.hpp"
#include "welk_core/entity/board_data.hpp"
#include "welk_core/entity/board_data_column.hpp"

namespace welk_core::entity {

// Where each column of `board_data` sits in one statement's result, looked up by name once
// per statement so that reading a row does no name lookups.
class BoardDataRowLayout {
 public:
  explicit BoardDataRowLayout(const core::SqliteStatement& statement);

  // The result position of the column, or -1 when the result lacks it.
  int position(BoardDataColumn column) const {
    return positions_[static_cast<std::size_t>(column)];
  }

 private:
  std::array<int, board_data_column_count> positions_;
};

// Reads the row. A column the result lacks, or NULL, has no value; a value
// of a storage class the column's kind cannot take fails at once. Then the first required column
// without a value, in column order, fails with "Missing value for column '{}'".
std::expected<BoardData, core::DatabaseError> read_board_data(const core::Row& row,
                                                              const BoardDataRowLayout& layout);

// The row reader of one statement run: resolves the layout at the first row and reuses it.
class BoardDataRowReader {
 public:
  std::expected<BoardData, core::DatabaseError> operator()(const core::Row& row);

 private:
  std::optional<BoardDataRowLayout> layout_;
};

}  // namespace welk_core::entity
