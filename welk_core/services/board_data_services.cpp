/*
 * Implements the board item operations on top of the entity row statements. list_board_data builds
 * an ordered, paged statement from page_clause. create_board_data fills in default times, status
 * and id and writes fourteen columns, but hands a request whose id is already stored to
 * update_board_data. update_board_data reads the stored row, combines it with the request through
 * merge_update and writes back only the columns in update_columns. Every entity error is returned
 * as its to_string text.
 */
#include "welk_core/services/board_data_services.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <utility>

#include "welk_core/entity/board_data_change_set.hpp"
#include "welk_core/entity/board_data_column.hpp"
#include "welk_core/entity/board_data_reader.hpp"
#include "welk_core/entity/board_data_rows.hpp"
#include "welk_core/util/uuid.hpp"

namespace welk_core::services::board_data_services {
namespace {

using entity::BoardData;
using entity::BoardDataChangeSet;
using entity::BoardDataColumn;
using entity::BoardDataColumnValue;

// When the request gives neither start nor due time, both become two hours after created_at.
constexpr std::int64_t default_span_seconds = 2 * 60 * 60;
constexpr std::string_view done = "Done";

using Assignment = std::pair<BoardDataColumn, BoardDataColumnValue>;

// Stops at the first column that try_set rejects and returns that error's text; the caller then
// discards the partly filled change set.
std::expected<void, std::string> set_all(BoardDataChangeSet& changes,
                                         std::span<Assignment> assignments) {
  for (auto& [column, value] : assignments) {
    if (auto set = changes.try_set(column, std::move(value)); !set) {
      return std::unexpected(set.error().to_string());
    }
  }
  return {};
}

BoardDataColumnValue text_value(std::optional<std::string> value) {
  return BoardDataColumnValue(std::move(value));
}
BoardDataColumnValue integer_value(std::optional<std::int64_t> value) {
  return BoardDataColumnValue(value);
}

// Saturates: a time at the end of the range must not overflow into the past.
std::int64_t later_by(std::int64_t time, std::int64_t seconds) {
  std::int64_t later = 0;
  // For example, later_by(INT64_MAX - 10, 7200) returns INT64_MAX rather than a negative time.
  if (__builtin_add_overflow(time, seconds, &later))
    return std::numeric_limits<std::int64_t>::max();
  return later;
}

// The start and due times when the request gives either: each falls back to the other.
std::optional<std::pair<std::int64_t, std::int64_t>> requested_span(const BoardDataInput& request) {
  // Start 500 alone gives (500, 500). When both are given they are kept as they are, even start
  // 900 with due 600.
  if (!request.start_time && !request.due_time) return std::nullopt;
  const std::int64_t start = request.start_time ? *request.start_time : *request.due_time;
  const std::int64_t due = request.due_time ? *request.due_time : *request.start_time;
  return std::pair{start, due};
}

// The columns an update writes back; every other column keeps its stored value.
constexpr std::array<BoardDataColumn, 12> update_columns = {
    BoardDataColumn::TypeName,  BoardDataColumn::Content,   BoardDataColumn::Title,
    BoardDataColumn::CreatedAt, BoardDataColumn::UpdatedAt, BoardDataColumn::Status,
    BoardDataColumn::StartTime, BoardDataColumn::DueTime,   BoardDataColumn::DoneTime,
    BoardDataColumn::Pin,       BoardDataColumn::Favo,      BoardDataColumn::GoalType,
};

BoardDataColumn sort_column(BoardSortField field) {
  switch (field) {
    case BoardSortField::Id: return BoardDataColumn::Id;
    case BoardSortField::CreatedAt: return BoardDataColumn::CreatedAt;
    case BoardSortField::UpdatedAt: return BoardDataColumn::UpdatedAt;
    case BoardSortField::Title: return BoardDataColumn::Title;
  }
  // Reached only by a value outside the four enumerators.
  return BoardDataColumn::CreatedAt;
}

}  // namespace

std::optional<PageClause> page_clause(std::uint64_t page, std::uint64_t page_size,
                                      std::optional<BoardSortField> sort_field,
                                      std::optional<SortOrder> sort_order) {
  constexpr auto max_sql = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The check page > max_sql / page_size keeps page * page_size within max_sql without computing
  // it. For example, size 2 with page INT64_MAX fails because the page exceeds INT64_MAX / 2.
  if (page_size == 0 || page_size > max_sql || page > max_sql / page_size) return std::nullopt;

  PageClause clause{.sql = " ORDER BY ",
                    .limit = static_cast<std::int64_t>(page_size),
                    .offset = static_cast<std::int64_t>(page * page_size)};
  clause.sql +=
      entity::board_data_order_column(sort_column(sort_field.value_or(BoardSortField::CreatedAt)));
  clause.sql += sort_order.value_or(SortOrder::Desc) == SortOrder::Asc ? " ASC" : " DESC";
  // The rowid tie-breaker fixes the order of equal sort values. The limit and offset are bound as
  // parameters, not spliced into the text.
  clause.sql += ", board_data.rowid ASC LIMIT ? OFFSET ?";
  return clause;
}

std::expected<std::vector<BoardData>, std::string> list_board_data(
    const core::DatabaseHandle& db, std::uint64_t page, std::uint64_t page_size,
    std::optional<BoardSortField> sort_field, std::optional<SortOrder> sort_order) {
  const auto clause = page_clause(page, page_size, sort_field, sort_order);
  // An impossible page gives an empty list, not an error.
  if (!clause) return std::vector<BoardData>{};
  auto rows = db.query_all(entity::select_board_data() + clause->sql,
                           {clause->limit, clause->offset}, entity::BoardDataRowReader{});
  if (!rows) return std::unexpected(rows.error().to_string());
  return std::move(*rows);
}

std::expected<BoardData, std::string> create_board_data(const core::DatabaseHandle& db,
                                                        BoardDataInput request,
                                                        const util::Clock& clock) {
  const std::int64_t now = clock();
  const std::int64_t created_at = request.created_at.value_or(now);
  // A missing updated_at copies created_at, not the clock reading.
  const std::int64_t updated_at = request.updated_at.value_or(created_at);
  const auto [start_time, due_time] = requested_span(request).value_or(std::pair{
      later_by(created_at, default_span_seconds), later_by(created_at, default_span_seconds)});

  // The times worked out above are used only by the insert; the update path recomputes its values
  // from the request.
  if (request.id) {
    auto stored = entity::find_board_data_by_id(db, *request.id);
    if (!stored) return std::unexpected(stored.error().to_string());
    // The request goes to update_board_data unchanged, together with the same clock.
    if (*stored) return update_board_data(db, std::move(request), clock);
  }

  std::string status = std::move(request.status).value_or("Todo");
  std::optional<std::int64_t> done_time;
  if (status == done) done_time = request.done_time.value_or(updated_at);
  // A present id is kept even when empty; only an absent one gets a fresh UUID.
  std::string id = request.id ? std::move(*request.id) : util::new_uuid_v4();

  // Share is written as 0 explicitly, so a new row never starts out shared.
  std::array<Assignment, 14> assignments = {{
      {BoardDataColumn::Id, text_value(std::move(id))},
      {BoardDataColumn::TypeName, text_value(std::string(to_string(request.board_type)))},
      {BoardDataColumn::Content, text_value(std::move(request.content))},
      {BoardDataColumn::Title, text_value(std::move(request.title))},
      {BoardDataColumn::CreatedAt, integer_value(created_at)},
      {BoardDataColumn::UpdatedAt, integer_value(updated_at)},
      {BoardDataColumn::Status, text_value(std::move(status))},
      {BoardDataColumn::StartTime, integer_value(start_time)},
      {BoardDataColumn::DueTime, integer_value(due_time)},
      {BoardDataColumn::DoneTime, integer_value(done_time)},
      {BoardDataColumn::Pin, integer_value(request.pin.value_or(0))},
      {BoardDataColumn::Favo, integer_value(request.favo.value_or(0))},
      {BoardDataColumn::GoalType, text_value(std::move(request.goal_type))},
      {BoardDataColumn::Share, integer_value(0)},
  }};
  BoardDataChangeSet changes;
  if (auto set = set_all(changes, assignments); !set) return std::unexpected(set.error());
  auto inserted = entity::insert_board_data_row(db, std::move(changes));
  if (!inserted) return std::unexpected(inserted.error().to_string());
  return std::move(*inserted);
}

BoardData merge_update(BoardData item, BoardDataInput request, std::int64_t now) {
  // Read before the status is overwritten, so the done-time rules can tell whether the item has
  // just become Done.
  const bool was_done = item.status == done;
  if (!request.title.empty()) item.title = std::move(request.title);
  if (!request.content.empty()) item.content = std::move(request.content);
  item.type_name = to_string(request.board_type);
  if (request.status) item.status = std::move(*request.status);
  if (request.created_at) item.created_at = *request.created_at;
  if (const auto span = requested_span(request)) {
    item.start_time = span->first;
    item.due_time = span->second;
  }
  if (request.favo) item.favo = *request.favo;
  if (request.pin) item.pin = *request.pin;
  // Unlike the fields above, goal_type is replaced even when absent, which clears it.
  item.goal_type = std::move(request.goal_type);
  // An edit must be newer than what it edits even when another device's clock ran ahead of
  // ours; otherwise that device would keep its version and ours would be lost.
  item.updated_at = request.updated_at.value_or(std::max(now, later_by(item.updated_at, 1)));

  // A request done_time always wins. An item that has just become Done, or is Done without a done
  // time, gets the new updated_at. A non-Done item that was not Done keeps whatever done_time it
  // had, for example a stored 5.
  if (item.status == done) {
    // An item that stays Done keeps its done time unless the request gives one.
    if (request.done_time) {
      item.done_time = request.done_time;
    } else if (!was_done || !item.done_time) {
      item.done_time = item.updated_at;
    }
  } else if (was_done) {
    item.done_time.reset();
  }
  return item;
}

std::expected<BoardData, std::string> update_board_data(const core::DatabaseHandle& db,
                                                        BoardDataInput request,
                                                        const util::Clock& clock) {
  const std::int64_t now = clock();
  // The id is checked before any statement runs, so this error appears even when the table is
  // unusable.
  if (!request.id) return std::unexpected(std::string("Missing id for update"));
  auto found = entity::find_board_data_by_id(db, *request.id);
  if (!found) return std::unexpected(found.error().to_string());
  if (!*found) return std::unexpected(std::string("Record not found"));
  BoardData item = merge_update(std::move(**found), std::move(request), now);

  // The merged row as stored values, with the written columns marked as set.
  BoardDataChangeSet changes = BoardDataChangeSet::from_stored(std::move(item));
  // Each written column is taken out and set again with its merged value, which marks it as
  // written for update_board_data_row. The tests show that every other column keeps its stored
  // value.
  for (BoardDataColumn column : update_columns) {
    auto merged = changes.take(column);
    if (auto set = changes.try_set(column, std::move(merged.value)); !set) {
      return std::unexpected(set.error().to_string());
    }
  }
  auto updated = entity::update_board_data_row(db, std::move(changes));
  if (!updated) return std::unexpected(updated.error().to_string());
  return std::move(*updated);
}

std::expected<std::uint64_t, std::string> delete_board_data(const core::DatabaseHandle& db,
                                                            std::string_view id) {
  // A missing id is not an error; it yields 0.
  auto deleted = entity::delete_board_data_by_id(db, id);
  if (!deleted) return std::unexpected(deleted.error().to_string());
  return *deleted;
}

}  // namespace welk_core::services::board_data_services
