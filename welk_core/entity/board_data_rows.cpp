/*
 * Builds the SQL for `board_data` from the column list in column order and runs it through the
 * database handle, reading each returned row with `BoardDataRowReader`. Insert and update walk
 * every column, take its entry out of the change set and bind one parameter per written column, so
 * the parameter order always matches the placeholder order. The SELECT text and the RETURNING
 * clause list the same columns in the same order, so the reader sees one row layout for finds,
 * inserts and updates. The fixed statements are built once, on first use, and kept in
 * function-local statics.
 */
#include "welk_core/entity/board_data_rows.hpp"

#include <vector>

#include "welk_core/entity/board_data_column.hpp"
#include "welk_core/entity/board_data_reader.hpp"

namespace welk_core::entity {
namespace {

// Joins every column name in column order with ", ", each prefixed by `qualifier`; "board_data."
// gives "board_data.id, board_data.…" and "" gives the bare names.
std::string column_list(std::string_view qualifier) {
  std::string list;
  for (BoardDataColumn column : board_data_columns()) {
    if (!list.empty()) list += ", ";
    list += qualifier;
    list += board_data_column_name(column);
  }
  return list;
}

// Bare names, because RETURNING refers to the row the statement itself just wrote.
const std::string& returning_clause() {
  static const std::string clause = " RETURNING " + column_list("");
  return clause;
}

// Both Set and unchanged entries are written by an insert; only an Unset column is left out of the
// column list.
bool written_by_insert(ChangeState state) { return state != ChangeState::Unset; }

}  // namespace

const std::string& select_board_data() {
  static const std::string sql = "SELECT " + column_list("board_data.") + " FROM board_data";
  return sql;
}

std::expected<std::optional<BoardData>, core::DatabaseError> find_board_data_by_id(
    const core::DatabaseHandle& db, std::string_view id) {
  // The row limit of 1 is bound as the second parameter rather than written into the text.
  static const std::string sql = select_board_data() + " WHERE board_data.id = ? LIMIT ?";
  return db.query_first(sql, {std::string(id), std::int64_t{1}}, BoardDataRowReader{});
}

std::expected<BoardData, core::DatabaseError> insert_board_data_row(const core::DatabaseHandle& db,
                                                                    BoardDataChangeSet changes) {
  std::string names;
  std::string marks;
  std::vector<core::SqlValue> params;
  for (BoardDataColumn column : board_data_columns()) {
    // `take` moves each entry out of the change set, so its value is moved once into the parameter
    // list.
    BoardDataChange change = changes.take(column);
    if (!written_by_insert(change.state)) continue;
    // A non-empty parameter list stands for "a name already written", because every name pushes
    // exactly one parameter.
    if (!params.empty()) {
      names += ", ";
      marks += ", ";
    }
    names += board_data_column_name(column);
    marks += '?';
    params.push_back(to_sql_value(std::move(change.value)));
  }
  const std::string sql =
      "INSERT INTO board_data (" + names + ") VALUES (" + marks + ")" + returning_clause();
  auto row = db.query_first(sql, params, BoardDataRowReader{});
  if (!row) return std::unexpected(std::move(row.error()));
  // The statement succeeded but returned no row; this is reported as record_not_found.
  if (!*row)
    return std::unexpected(core::DatabaseError::record_not_found("Failed to find inserted item"));
  return std::move(**row);
}

std::expected<BoardData, core::DatabaseError> update_board_data_row(const core::DatabaseHandle& db,
                                                                    BoardDataChangeSet changes) {
  std::string assignments;
  std::vector<core::SqlValue> params;
  for (BoardDataColumn column : board_data_columns()) {
    // `id` is skipped here and bound last, for the WHERE placeholder.
    if (column == BoardDataColumn::Id) continue;
    BoardDataChange change = changes.take(column);
    // Unlike an insert, only Set entries are written; unchanged and Unset columns keep their
    // stored values.
    if (change.state != ChangeState::Set) continue;
    if (!params.empty()) assignments += ", ";
    assignments += board_data_column_name(column);
    assignments += " = ?";
    params.push_back(to_sql_value(std::move(change.value)));
  }
  // Taken after the loop so its parameter is the last one, matching the final `?` in the WHERE
  // clause.
  BoardDataChange key = changes.take(BoardDataColumn::Id);
  // A Set or an unchanged id both serve as the key; only an Unset id is refused, before any
  // statement runs.
  if (key.state == ChangeState::Unset) {
    return std::unexpected(core::DatabaseError::query("the update has no id"));
  }
  params.push_back(to_sql_value(std::move(key.value)));
  const std::string sql =
      "UPDATE board_data SET " + assignments + " WHERE board_data.id = ?" + returning_clause();
  auto row = db.query_first(sql, params, BoardDataRowReader{});
  if (!row) return std::unexpected(std::move(row.error()));
  // No row back means no row had that id, because RETURNING yields one row per updated row.
  if (!*row) return std::unexpected(core::DatabaseError::record_not_updated());
  return std::move(**row);
}

std::expected<std::uint64_t, core::DatabaseError> delete_board_data_by_id(
    const core::DatabaseHandle& db, std::string_view id) {
  // The count comes straight from `execute`; with `id` the primary key it is 0 or 1.
  return db.execute("DELETE FROM board_data WHERE board_data.id = ?", {std::string(id)});
}

}  // namespace welk_core::entity
