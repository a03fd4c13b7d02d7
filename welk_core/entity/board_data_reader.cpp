#include "welk_core/entity/board_data_reader.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include "welk_core/entity/board_data_fields.hpp"

namespace welk_core::entity {
namespace {

// One fetch: the value at `at` of the current row. Returns false with `error` set when the
// stored value cannot be taken; `present` tells whether there was a value.
struct Fetch {
  sqlite3_stmt* stmt;
  BoardDataColumn column;
  int at;
  std::optional<core::DatabaseError>& error;

  int type() const { return at < 0 ? SQLITE_NULL : sqlite3_column_type(stmt, at); }

  bool into(std::string& out, bool& present) {
    const int stored = type();
    if (stored == SQLITE_NULL) return true;
    if (stored != SQLITE_TEXT) return fail(stored, "text");
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, at));
    out.assign(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt, at)));
    present = true;
    return true;
  }

  bool into(std::int64_t& out, bool& present) {
    const int stored = type();
    if (stored == SQLITE_NULL) return true;
    if (stored != SQLITE_INTEGER) return fail(stored, "an integer");
    out = sqlite3_column_int64(stmt, at);
    present = true;
    return true;
  }

  // Only optional: no required column is a decimal.
  bool into(std::optional<Decimal>& out, bool&) {
    const int stored = type();
    if (stored == SQLITE_NULL) return true;
    if (stored != SQLITE_FLOAT && stored != SQLITE_INTEGER) return fail(stored, "a number");
    const double number = sqlite3_column_double(stmt, at);
    const auto decimal = Decimal::from_double(number);
    if (!decimal) {
      error =
          core::DatabaseError::type(fmt::format("column '{}' holds {} which has no decimal form",
                                                board_data_column_name(column), number));
      return false;
    }
    out = *decimal;
    return true;
  }

  template <class T>
  bool into(std::optional<T>& out, bool&) {
    bool present = false;
    T value{};
    if (!into(value, present)) return false;
    if (present) out = std::move(value);
    return true;
  }

  bool fail(int stored, std::string_view wanted) {
    error = core::DatabaseError::mismatched_value(board_data_column_name(column), stored, wanted);
    return false;
  }
};

}  // namespace

BoardDataRowLayout::BoardDataRowLayout(const core::SqliteStatement& statement) {
  for (BoardDataColumn column : board_data_columns()) {
    positions_[static_cast<std::size_t>(column)] =
        statement.position(board_data_column_name(column)).value_or(-1);
  }
}

std::expected<BoardData, core::DatabaseError> read_board_data(
    const core::SqliteStatement& statement, const BoardDataRowLayout& layout) {
  BoardData item;
  std::optional<core::DatabaseError> error;
  std::optional<BoardDataColumn> first_missing;
  walk_board_data_fields([&](BoardDataColumn column, auto member) {
    using Field = typename BoardDataMember<decltype(member)>::type;
    bool present = false;
    Fetch fetch{statement.get(), column, layout.position(column), error};
    if (!fetch.into(item.*member, present)) return false;
    if constexpr (!BoardDataFieldDef<Field>::def.nullable) {
      if (!present && !first_missing) first_missing = column;
    }
    return true;
  });
  if (error) return std::unexpected(std::move(*error));
  if (first_missing) {
    return std::unexpected(
        core::DatabaseError::missing_value(board_data_column_name(*first_missing)));
  }
  return item;
}

std::expected<BoardData, core::DatabaseError> BoardDataRowReader::operator()(const core::Row& row) {
  if (!layout_) layout_.emplace(row.statement());
  return read_board_data(row.statement(), *layout_);
}

}  // namespace welk_core::entity
