#include "welk_core/services/board_list_rows.hpp"

#include <array>
#include <string_view>

namespace welk_core::services {
namespace {

using core::DatabaseError;

// The selected columns, in this order: the reader fetches by position.
constexpr std::string_view select_columns =
    "SELECT board_data.id, board_data.type_name, board_data.content, board_data.title, "
    "board_data.created_at, board_data.updated_at, board_data.status, board_data.start_time, "
    "board_data.due_time, board_data.done_time, board_data.rowid";

// A page sorts only row ids and then reads its rows in that order: sorting whole rows, contents
// included, costs more than reading them. CROSS JOIN keeps the sorted ids as the outer loop.
std::string page_sql(const board_data_services::PageClause& clause) {
  return std::string(select_columns) + " FROM (SELECT board_data.rowid AS page_rowid FROM board_data" +
         clause.sql + ") AS page CROSS JOIN board_data ON board_data.rowid = page.page_rowid";
}

constexpr std::array<std::string_view, 11> column_names = {
    "id",     "type_name",  "content",  "title",     "created_at", "updated_at",
    "status", "start_time", "due_time", "done_time", "rowid"};

// A type mismatch fails at once; then the first NOT NULL column that is NULL, in column order,
// fails as the whole-row reader does.
struct RowReader {
  std::expected<BoardListRow, DatabaseError> operator()(const core::Row& row) const {
    BoardListRow out;
    std::optional<std::string_view> missing;
    auto text = [&](int at, std::string& field) -> std::expected<void, DatabaseError> {
      auto value = row.text_at(at, column_names[at]);
      if (!value) return std::unexpected(std::move(value.error()));
      if (*value) {
        field = std::move(**value);
      } else if (!missing) {
        missing = column_names[at];
      }
      return {};
    };
    auto integer = [&](int at, std::optional<std::int64_t>& field) -> std::expected<void, DatabaseError> {
      auto value = row.integer_at(at, column_names[at]);
      if (!value) return std::unexpected(std::move(value.error()));
      field = *value;
      return {};
    };
    auto required = [&](int at, std::int64_t& field) -> std::expected<void, DatabaseError> {
      std::optional<std::int64_t> value;
      if (auto read = integer(at, value); !read) return read;
      if (value) {
        field = *value;
      } else if (!missing) {
        missing = column_names[at];
      }
      return {};
    };
    for (auto read : {text(0, out.id), text(1, out.type_name), text(2, out.content),
                      text(3, out.title), required(4, out.created_at), required(5, out.updated_at),
                      text(6, out.status), integer(7, out.start_time), integer(8, out.due_time),
                      integer(9, out.done_time), required(10, out.rowid)}) {
      if (!read) return std::unexpected(std::move(read.error()));
    }
    if (missing) return std::unexpected(DatabaseError::missing_value(*missing));
    return out;
  }
};

}  // namespace

std::expected<std::vector<BoardListRow>, std::string> list_board_rows(
    const core::DatabaseHandle& db, std::uint64_t page, std::uint64_t page_size,
    std::optional<board_data_services::BoardSortField> sort_field,
    std::optional<board_data_services::SortOrder> sort_order) {
  const auto clause = board_data_services::page_clause(page, page_size, sort_field, sort_order);
  if (!clause) return std::vector<BoardListRow>{};
  auto rows = db.query_all(page_sql(*clause), {clause->limit, clause->offset}, RowReader{});
  if (!rows) return std::unexpected(rows.error().to_string());
  return std::move(*rows);
}

std::expected<std::optional<BoardListRow>, std::string> find_board_row(
    const core::DatabaseHandle& db, std::string_view id) {
  static const std::string sql = std::string(select_columns) + " FROM board_data WHERE board_data.id = ?";
  auto row = db.query_first(sql, {std::string(id)}, RowReader{});
  if (!row) return std::unexpected(row.error().to_string());
  return std::move(*row);
}

std::expected<std::optional<BoardListRow>, std::string> board_row_after(
    const core::DatabaseHandle& db, const BoardListRow& row) {
  // Found among row ids alone, as a page is: no index orders by creation time, so every row is
  // looked at, and only the one found is read whole.
  static const std::string sql = page_sql(
      {.sql = " WHERE board_data.created_at < ?1 OR (board_data.created_at = ?1 AND board_data.rowid > ?2)"
              " ORDER BY board_data.created_at DESC, board_data.rowid ASC LIMIT 1"});
  auto next = db.query_first(sql, {row.created_at, row.rowid}, RowReader{});
  if (!next) return std::unexpected(next.error().to_string());
  return std::move(*next);
}

}  // namespace welk_core::services
