#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "welk_core/core/database_error.hpp"
#include "welk_core/core/sqlite_statement.hpp"
#include "welk_core/entity/board_data.hpp"
#include "welk_core/entity/board_data_column.hpp"
#include "welk_core/entity/decimal.hpp"

namespace welk_core::entity {

// A column value tagged with its kind; each kind may be NULL (nullopt).
using BoardDataColumnValue =
    std::variant<std::optional<std::string>, std::optional<std::int64_t>, std::optional<Decimal>>;

// The value as a bound statement parameter; a decimal binds as a floating-point number, which
// is what the column's REAL affinity stores anyway.
core::SqlValue to_sql_value(BoardDataColumnValue value);

enum class ChangeState : std::uint8_t {
  Set,        // assigned in this change
  Unchanged,  // carried over from a stored row
  Unset,      // no value
};

struct BoardDataChange {
  ChangeState state = ChangeState::Unset;
  BoardDataColumnValue value;  // meaningless when unset
};

// One entry per column of `board_data`, from which a row is inserted or updated.
class BoardDataChangeSet {
 public:
  // Every entry unset.
  BoardDataChangeSet() = default;

  // Every entry unchanged, holding the stored row's values.
  static BoardDataChangeSet from_stored(BoardData item);

  BoardDataChange get(BoardDataColumn column) const;

  // The entry, moved out; the entry is unset afterwards.
  BoardDataChange take(BoardDataColumn column);

  // Sets the entry. A value of another kind than the column's, or NULL for a required column,
  // is a type error and leaves the entry as it was.
  std::expected<void, core::DatabaseError> try_set(BoardDataColumn column,
                                                   BoardDataColumnValue value);

 private:
  std::array<BoardDataChange, board_data_column_count> entries_;
};

}  // namespace welk_core::entity
