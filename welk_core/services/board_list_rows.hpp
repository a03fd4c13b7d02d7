#pragma once

// The rows that lists of items show, read lean: the ten leading columns of `board_data` and
// the storage order instead of all 57 columns, so that reading thousands of items costs little.
// The terminal application's item list and the Python module's listing, searching and counting
// all read through here. Errors are a database error's display text.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "welk_core/core/database_handle.hpp"
#include "welk_core/services/board_data_services.hpp"

namespace welk_core::services {

// The columns of one item that a list shows and filters on, named as in `BoardData`.
struct BoardListRow {
  std::string id;
  std::string type_name;
  std::string content;
  std::string title;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  std::string status;
  std::optional<std::int64_t> start_time;
  std::optional<std::int64_t> due_time;
  std::optional<std::int64_t> done_time;
  std::int64_t rowid = 0;  // storage order: places items of equal sort value

  bool operator==(const BoardListRow&) const = default;
};

// One page, in the same order and with the same empty pages as `list_board_data`.
std::expected<std::vector<BoardListRow>, std::string> list_board_rows(
    const core::DatabaseHandle& db, std::uint64_t page, std::uint64_t page_size,
    std::optional<board_data_services::BoardSortField> sort_field,
    std::optional<board_data_services::SortOrder> sort_order);

// A stored row that does not read as a list row: a value of another kind (a BLOB, an integer,
// NULL) in one of its columns, which only another program can have stored there.
struct UnreadableRow {
  std::optional<std::string> id;  // none when the id itself does not read
  std::int64_t rowid = 0;
  std::string error;  // the reader's "Type Error: …", which names the column

  bool operator==(const UnreadableRow&) const = default;
};

struct BoardListPage {
  std::vector<BoardListRow> rows;
  std::vector<UnreadableRow> unreadable;
};

// As list_board_rows, but a row that does not read is set aside instead of failing the page: one
// such row never hides the others.
std::expected<BoardListPage, std::string> list_readable_board_rows(
    const core::DatabaseHandle& db, std::uint64_t page, std::uint64_t page_size,
    std::optional<board_data_services::BoardSortField> sort_field,
    std::optional<board_data_services::SortOrder> sort_order);

// The item with the id (byte for byte), or none.
std::expected<std::optional<BoardListRow>, std::string> find_board_row(
    const core::DatabaseHandle& db, std::string_view id);

// The item that follows `row` in the default order (newest created first), or none: what comes
// into a page of that order when one of its items leaves.
std::expected<std::optional<BoardListRow>, std::string> board_row_after(
    const core::DatabaseHandle& db, const BoardListRow& row);

}  // namespace welk_core::services
