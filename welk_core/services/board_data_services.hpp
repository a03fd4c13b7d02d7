#pragma once

// Listing and changing board items: the store's rules (ids, default times, statuses, done
// times, paging and ordering) on top of the row statements. Errors are display texts:
// "Missing id for update", "Record not found", or a database error's text.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "welk_core/core/database_handle.hpp"
#include "welk_core/entity/board_data.hpp"
#include "welk_core/entity/board_data_type.hpp"
#include "welk_core/util/clock.hpp"

namespace welk_core::services::board_data_services {

// The request of create and update. Times are Unix seconds.
struct BoardDataInput {
  std::optional<std::string> id;
  std::string title;    // update keeps the stored title when empty
  std::string content;  // update keeps the stored content when empty
  entity::BoardDataType board_type = entity::BoardDataType::Todo;
  std::optional<std::string> status;     // compared byte for byte; only "Done" has a rule
  std::optional<std::string> goal_type;  // always written: absent clears it
  std::optional<std::int64_t> created_at;
  std::optional<std::int64_t> updated_at;
  std::optional<std::int64_t> start_time;
  std::optional<std::int64_t> due_time;
  std::optional<std::int64_t> done_time;
  std::optional<std::int64_t> pin;
  std::optional<std::int64_t> favo;
};

enum class BoardSortField : std::uint8_t { Id, CreatedAt, UpdatedAt, Title };

enum class SortOrder : std::uint8_t { Asc, Desc };

// The tail of a page's statement, " ORDER BY … LIMIT ? OFFSET ?", with the limit and offset to
// bind. Items of equal sort value come in the order they were stored, so a page is the same on
// every read. None when the page is empty: a page size of 0, or a size or offset beyond the
// signed 64-bit range (SQLite would read a negative LIMIT as "no limit").
struct PageClause {
  std::string sql;
  std::int64_t limit = 0;
  std::int64_t offset = 0;
};
std::optional<PageClause> page_clause(std::uint64_t page, std::uint64_t page_size,
                                      std::optional<BoardSortField> sort_field,
                                      std::optional<SortOrder> sort_order);

// One page (0-based) of every item, ordered by the field (absent: CreatedAt) in the order
// (absent: Desc); see page_clause for ties and empty pages.
std::expected<std::vector<entity::BoardData>, std::string> list_board_data(
    const core::DatabaseHandle& db, std::uint64_t page, std::uint64_t page_size,
    std::optional<BoardSortField> sort_field, std::optional<SortOrder> sort_order);

// Inserts a new item, or updates the stored one when the request's id is stored.
std::expected<entity::BoardData, std::string> create_board_data(
    const core::DatabaseHandle& db, BoardDataInput request,
    const util::Clock& clock = util::unix_now);

// Merges the request into the stored item named by its id and writes the result back.
// Without a time in the request the item's `updated_at` becomes now, or one past the stored one
// when that is not older: an edit is always newer than the version it replaced.
std::expected<entity::BoardData, std::string> update_board_data(
    const core::DatabaseHandle& db, BoardDataInput request,
    const util::Clock& clock = util::unix_now);

// The stored item as update_board_data would write it with the request merged in, `now` being
// its clock's reading.
entity::BoardData merge_update(entity::BoardData stored, BoardDataInput request, std::int64_t now);

// The number of rows deleted: 1, or 0 when no item has the id.
std::expected<std::uint64_t, std::string> delete_board_data(const core::DatabaseHandle& db,
                                                            std::string_view id);

}  // namespace welk_core::services::board_data_services
