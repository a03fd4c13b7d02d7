#include "welk_core/services/board_list_rows.hpp"

#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "welk_core/entity/board_data_column.hpp"
#include "welk_core/entity/board_data_fields.hpp"

namespace welk_core::services {
namespace {

using core::DatabaseError;
using entity::BoardDataColumn;

// The row's fields in column order: the leading columns of `board_data`, each of its record's type.
constexpr auto list_fields =
    std::tuple{&BoardListRow::id,       &BoardListRow::type_name,  &BoardListRow::content,
               &BoardListRow::title,    &BoardListRow::created_at, &BoardListRow::updated_at,
               &BoardListRow::status,   &BoardListRow::start_time, &BoardListRow::due_time,
               &BoardListRow::done_time};
constexpr std::size_t list_field_count = std::tuple_size_v<decltype(list_fields)>;

static_assert([]<std::size_t... I>(std::index_sequence<I...>) {
  return (std::is_same_v<entity::BoardDataFieldType<I>,
                         std::remove_cvref_t<decltype(BoardListRow{}.*std::get<I>(list_fields))>> &&
          ...);
}(std::make_index_sequence<list_field_count>{}));

std::string_view column_name(std::size_t at) {
  return at < list_field_count ? entity::board_data_column_name(static_cast<BoardDataColumn>(at))
                               : "rowid";
}

// The selected columns, the row's fields and then the row id: the reader fetches by position.
const std::string& select_columns() {
  static const std::string sql = [] {
    std::string out = "SELECT ";
    for (std::size_t at = 0; at <= list_field_count; ++at) {
      out += std::string(at == 0 ? "" : ", ") + "board_data." + std::string(column_name(at));
    }
    return out;
  }();
  return sql;
}

// A page sorts only row ids and then reads its rows in that order: sorting whole rows, contents
// included, costs more than reading them. CROSS JOIN keeps the sorted ids as the outer loop.
std::string page_sql(const board_data_services::PageClause& clause) {
  return select_columns() + " FROM (SELECT board_data.rowid AS page_rowid FROM board_data" +
         clause.sql + ") AS page CROSS JOIN board_data ON board_data.rowid = page.page_rowid";
}

// A type mismatch fails at once; then the first NOT NULL column that is NULL, in column order,
// fails as the whole-row reader does.
struct RowReader {
  std::expected<BoardListRow, DatabaseError> operator()(const core::Row& row) const {
    BoardListRow out;
    std::optional<std::string_view> missing;
    std::optional<DatabaseError> error;
    const auto read = [&](int at, auto& field) {
      using Field = std::remove_cvref_t<decltype(field)>;
      auto value = [&] {
        if constexpr (std::is_same_v<Field, std::string>)
          return row.text_at(at, column_name(at));
        else
          return row.integer_at(at, column_name(at));
      }();
      if (!value) {
        error = std::move(value.error());
        return false;
      }
      if constexpr (std::is_same_v<Field, std::optional<std::int64_t>>) {
        field = *value;
      } else if (*value) {
        field = std::move(**value);
      } else if (!missing) {
        missing = column_name(at);
      }
      return true;
    };
    const bool fetched = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (read(I, out.*std::get<I>(list_fields)) && ...) && read(list_field_count, out.rowid);
    }(std::make_index_sequence<list_field_count>{});
    if (!fetched) return std::unexpected(std::move(*error));
    if (missing) return std::unexpected(DatabaseError::missing_value(*missing));
    return out;
  }
};

}  // namespace

std::expected<std::vector<BoardListRow>, std::string> list_board_rows(
    const core::DatabaseHandle& db, std::uint64_t page, std::uint64_t page_size,
    std::optional<board_data_services::BoardSortField> sort_field,
    std::optional<board_data_services::SortOrder> sort_order) {
  auto read = list_readable_board_rows(db, page, page_size, sort_field, sort_order);
  if (!read) return std::unexpected(std::move(read.error()));
  // The first row in the page's order that does not read fails the page.
  if (!read->unreadable.empty()) return std::unexpected(std::move(read->unreadable.front().error));
  return std::move(read->rows);
}

std::expected<BoardListPage, std::string> list_readable_board_rows(
    const core::DatabaseHandle& db, std::uint64_t page, std::uint64_t page_size,
    std::optional<board_data_services::BoardSortField> sort_field,
    std::optional<board_data_services::SortOrder> sort_order) {
  const auto clause = board_data_services::page_clause(page, page_size, sort_field, sort_order);
  if (!clause) return BoardListPage{};
  // Every row reads as itself or as why it does not: only the statement's own failure fails.
  using Read = std::expected<BoardListRow, UnreadableRow>;
  const auto read = [](const core::Row& row) -> std::expected<Read, DatabaseError> {
    auto item = RowReader{}(row);
    if (item) return Read(std::move(*item));
    UnreadableRow unreadable;
    unreadable.error = item.error().to_string();
    if (auto id = row.text_at(0, "id"); id) unreadable.id = std::move(*id);
    if (auto rowid = row.integer_at(list_field_count, "rowid"); rowid && *rowid)
      unreadable.rowid = **rowid;
    return Read(std::unexpect, std::move(unreadable));
  };
  auto rows = db.query_all(page_sql(*clause), {clause->limit, clause->offset}, read);
  if (!rows) return std::unexpected(rows.error().to_string());
  BoardListPage out;
  out.rows.reserve(rows->size());
  for (auto& row : *rows) {
    if (row)
      out.rows.push_back(std::move(*row));
    else
      out.unreadable.push_back(std::move(row.error()));
  }
  return out;
}

std::expected<std::optional<BoardListRow>, std::string> find_board_row(
    const core::DatabaseHandle& db, std::string_view id) {
  static const std::string sql = select_columns() + " FROM board_data WHERE board_data.id = ?";
  auto row = db.query_first(sql, {std::string(id)}, RowReader{});
  if (!row) return std::unexpected(row.error().to_string());
  return std::move(*row);
}

std::expected<std::optional<BoardListRow>, std::string> board_row_after(
    const core::DatabaseHandle& db, const BoardListRow& row) {
  // Found among row ids alone, as a page is: no index orders by creation time, so every row is
  // looked at, and only the one found is read whole.
  static const std::string sql =
      page_sql({.sql = " WHERE board_data.created_at < ?1 OR (board_data.created_at = ?1 AND "
                       "board_data.rowid > ?2)"
                       " ORDER BY board_data.created_at DESC, board_data.rowid ASC LIMIT 1"});
  auto next = db.query_first(sql, {row.created_at, row.rowid}, RowReader{});
  if (!next) return std::unexpected(next.error().to_string());
  return std::move(*next);
}

}  // namespace welk_core::services
