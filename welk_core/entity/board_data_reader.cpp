/*
 * Reads one result row into BoardData by walking the field tuple. Each field's type, with an
 * optional unwrapped, picks a fetch overload, and that overload reads the row at the position the
 * layout gives for the column. A storage-class error stops the walk at once. A missing required
 * value is only recorded and reported after the walk, so a storage-class error anywhere in the row
 * wins over a missing value. BoardDataRowReader builds the layout from the first row's statement
 * and reuses it for the rest.
 */
#include "welk_core/entity/board_data_reader.hpp"

#include <fmt/format.h>

#include <type_traits>

#include "welk_core/entity/board_data_fields.hpp"

namespace welk_core::entity {
namespace {

// The value a field of type T is fetched as: T itself, or the T of an optional T.
template <class T>
struct FetchedAs {
  using type = T;
};
template <class T>
struct FetchedAs<std::optional<T>> {
  using type = T;
};

// The overloads are chosen by the type_identity tag, not by an argument value, so each field type
// reaches exactly one of them.
auto fetch(const core::Row& row, int at, std::string_view name, std::type_identity<std::string>) {
  return row.text_at(at, name);
}

auto fetch(const core::Row& row, int at, std::string_view name, std::type_identity<std::int64_t>) {
  return row.integer_at(at, name);
}

// A NULL real passes through as nullopt. A double that Decimal::from_double rejects becomes a type
// error naming the value: 1e300 in the tests formats as "holds 1e+300 which has no decimal form".
std::expected<std::optional<Decimal>, core::DatabaseError> fetch(const core::Row& row, int at,
                                                                 std::string_view name,
                                                                 std::type_identity<Decimal>) {
  auto number = row.real_at(at, name);
  // The error is moved into a std::unexpected, because the result type differs from real_at's.
  if (!number) return std::unexpected(std::move(number.error()));
  if (!*number) return std::nullopt;
  const auto decimal = Decimal::from_double(**number);
  if (!decimal) {
    return std::unexpected(core::DatabaseError::type(
        fmt::format("column '{}' holds {} which has no decimal form", name, **number)));
  }
  return decimal;
}

}  // namespace

// Names are looked up once here; a column the result lacks gets -1, which read_board_data passes
// on to fetch.
BoardDataRowLayout::BoardDataRowLayout(const core::SqliteStatement& statement) {
  for (BoardDataColumn column : board_data_columns()) {
    positions_[static_cast<std::size_t>(column)] =
        statement.position(board_data_column_name(column)).value_or(-1);
  }
}

std::expected<BoardData, core::DatabaseError> read_board_data(const core::Row& row,
                                                              const BoardDataRowLayout& layout) {
  BoardData item;
  std::optional<core::DatabaseError> error;
  std::optional<BoardDataColumn> first_missing;
  walk_board_data_fields([&](BoardDataColumn column, auto member) {
    using Field = typename BoardDataMember<decltype(member)>::type;
    auto value = fetch(row, layout.position(column), board_data_column_name(column),
                       std::type_identity<typename FetchedAs<Field>::type>{});
    // Returning false ends the walk; the fold skips every later column.
    if (!value) {
      error = std::move(value.error());
      return false;
    }
    // Nullable fields take the optional as it is. Required fields need a value inside, and when it
    // is absent only the first such column in column order is kept. The walk goes on, so a later
    // stray storage class still wins.
    if constexpr (BoardDataFieldDef<Field>::def.nullable) {
      item.*member = std::move(*value);
    } else if (*value) {
      item.*member = std::move(**value);
    } else if (!first_missing) {
      first_missing = column;
    }
    return true;
  });
  if (error) return std::unexpected(std::move(*error));
  // Reached only when no fetch failed. For example, NULL in both type_name and share reports
  // type_name, the earlier column.
  if (first_missing) {
    return std::unexpected(
        core::DatabaseError::missing_value(board_data_column_name(*first_missing)));
  }
  return item;
}

std::expected<BoardData, core::DatabaseError> BoardDataRowReader::operator()(const core::Row& row) {
  // The layout comes from the first row's statement and is never rebuilt, so a reader must serve
  // the rows of a single statement only.
  if (!layout_) layout_.emplace(row.statement());
  return read_board_data(row, *layout_);
}

}  // namespace welk_core::entity
