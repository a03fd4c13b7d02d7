/*
 * Keeps one entry per board_data column, each with a change state and a value typed by the
 * column's kind. from_stored fills every entry from a stored row as Unchanged. try_set checks a
 * value against the column definition before marking the entry Set, and take empties an entry.
 * to_sql_value turns an entry's value into the SQL value bound for its column.
 */
#include "welk_core/entity/board_data_change_set.hpp"

#include <fmt/format.h>

#include "welk_core/entity/board_data_fields.hpp"

namespace welk_core::entity {
namespace {

// Variant alternatives follow the order of core::SqlType.
std::size_t kind_index(core::SqlType type) {
  switch (type) {
    case core::SqlType::Text: return 0;
    case core::SqlType::Integer: return 1;
    case core::SqlType::RealDecimal: return 2;
  }
  // Reached only for a value outside the listed enumerators, which is then treated as text.
  return 0;
}

std::string_view kind_text(std::size_t index) {
  constexpr std::string_view texts[] = {"a text", "an integer", "a decimal"};
  // The index must be 0 to 2, the variant's alternatives.
  return texts[index];
}

// Wraps a plain field in an optional, so every entry holds an optional of its column's kind.
template <class T>
BoardDataColumnValue column_value(T&& field) {
  return BoardDataColumnValue(std::optional(std::move(field)));
}
// An optional field is passed through as it is; this overload is preferred over the one above as
// the more specialized.
template <class T>
BoardDataColumnValue column_value(std::optional<T>&& field) {
  return BoardDataColumnValue(std::move(field));
}

}  // namespace

core::SqlValue to_sql_value(BoardDataColumnValue value) {
  switch (value.index()) {
    case 0: {
      auto& text = std::get<0>(value);
      if (text) return std::move(*text);
      return nullptr;
    }
    case 1: return core::sql_value(std::get<1>(value));
    default: {
      const auto& decimal = std::get<2>(value);
      // The decimal is converted to a double, and an empty one stays SQL NULL.
      return core::sql_value(decimal ? std::optional(decimal->to_double()) : std::nullopt);
    }
  }
}

BoardDataChangeSet BoardDataChangeSet::from_stored(BoardData item) {
  BoardDataChangeSet changes;
  walk_board_data_fields([&](BoardDataColumn column, auto member) {
    BoardDataChange& entry = changes.entries_[static_cast<std::size_t>(column)];
    entry.state = ChangeState::Unchanged;
    // item was taken by value, so its fields are moved out rather than copied.
    entry.value = column_value(std::move(item.*member));
    return true;
  });
  return changes;
}

BoardDataChange BoardDataChangeSet::get(BoardDataColumn column) const {
  return entries_[static_cast<std::size_t>(column)];
}

BoardDataChange BoardDataChangeSet::take(BoardDataColumn column) {
  // The slot is left holding a default BoardDataChange.
  return std::exchange(entries_[static_cast<std::size_t>(column)], BoardDataChange{});
}

std::expected<void, core::DatabaseError> BoardDataChangeSet::try_set(BoardDataColumn column,
                                                                     BoardDataColumnValue value) {
  const auto def = board_data_column_def(column);
  const std::size_t wanted = kind_index(def.type);
  const std::string_view name = board_data_column_name(column);
  // A wrong kind is refused with, for example, "column 'title' takes a text value, not an
  // integer".
  if (value.index() != wanted) {
    return std::unexpected(core::DatabaseError::type(fmt::format(
        "column '{}' takes {} value, not {}", name, kind_text(wanted), kind_text(value.index()))));
  }
  const bool null = std::visit([](const auto& v) { return !v.has_value(); }, value);
  // An empty value is accepted only for a nullable column.
  if (null && !def.nullable) {
    return std::unexpected(core::DatabaseError::missing_value(name));
  }
  BoardDataChange& entry = entries_[static_cast<std::size_t>(column)];
  entry.state = ChangeState::Set;
  entry.value = std::move(value);
  return {};
}

}  // namespace welk_core::entity
