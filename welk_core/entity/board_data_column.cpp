/*
 * Maps each BoardDataColumn to its SQL name and its column definition through three constexpr
 * tables indexed by the enumerator's value. The name table is written out in enumerator order,
 * while the definition table is built at compile time by walking the record's field tuple and
 * taking the definition implied by each field's C++ type. As a result, kind and nullability follow
 * the declarations in BoardData. The lookups index without a bounds check, so callers must pass a
 * real enumerator; board_data_column_from_code is the checked route from an arbitrary integer.
 */
#include "welk_core/entity/board_data_column.hpp"

#include "welk_core/entity/board_data_fields.hpp"

namespace welk_core::entity {
namespace {

// names[code] is the name of the column whose enumerator has value code, so this list must keep
// enumerator order. More than 57 entries fails to compile; fewer would leave the trailing names
// empty.
constexpr std::array<std::string_view, board_data_column_count> names = {"id",
                                                                         "type_name",
                                                                         "content",
                                                                         "title",
                                                                         "created_at",
                                                                         "updated_at",
                                                                         "status",
                                                                         "start_time",
                                                                         "due_time",
                                                                         "done_time",
                                                                         "category",
                                                                         "amount",
                                                                         "currency",
                                                                         "merchant",
                                                                         "location",
                                                                         "source",
                                                                         "tags",
                                                                         "thoughts",
                                                                         "pin",
                                                                         "favo",
                                                                         "theme",
                                                                         "color",
                                                                         "priority",
                                                                         "is_recurring",
                                                                         "recurrence_type",
                                                                         "recurrence_interval",
                                                                         "next_due_date",
                                                                         "progress",
                                                                         "views",
                                                                         "goal_type",
                                                                         "extra1",
                                                                         "extra2",
                                                                         "attachment",
                                                                         "user_addr",
                                                                         "user_avatar",
                                                                         "user_nick_name",
                                                                         "hero_url",
                                                                         "project_id",
                                                                         "read",
                                                                         "pwd",
                                                                         "share",
                                                                         "deferral_count",
                                                                         "share_url",
                                                                         "auto_follow",
                                                                         "emoji_icon",
                                                                         "parent_id",
                                                                         "period_type",
                                                                         "period_count",
                                                                         "times_per_period",
                                                                         "remind_time",
                                                                         "device_name",
                                                                         "device_type",
                                                                         "shared_with_topic",
                                                                         "category_id",
                                                                         "sub_category_id",
                                                                         "article_type",
                                                                         "is_featured"};

// Immediately invoked lambda evaluated at compile time. The visitor always returns true, so the
// walk reaches all 57 fields. For example, a field declared std::optional<Decimal> yields
// {RealDecimal, true}, and a std::int64_t field yields {Integer, false}.
constexpr std::array<BoardDataColumnDef, board_data_column_count> defs = [] {
  // The braces value-initialize every element, which a constexpr array needs before the walk
  // assigns to it.
  std::array<BoardDataColumnDef, board_data_column_count> result{};
  walk_board_data_fields([&](BoardDataColumn column, auto member) {
    using Field = typename BoardDataMember<decltype(member)>::type;
    // Each slot is written by position, so the definition lands at the enumerator the walk passes,
    // which is the field's tuple position.
    result[static_cast<std::size_t>(column)] = BoardDataFieldDef<Field>::def;
    return true;
  });
  return result;
}();

// Lists every enumerator in code order, so callers can range-for over all columns instead of
// casting integers themselves.
constexpr std::array<BoardDataColumn, board_data_column_count> columns = [] {
  std::array<BoardDataColumn, board_data_column_count> result{};
  for (std::size_t code = 0; code < result.size(); ++code) {
    result[code] = static_cast<BoardDataColumn>(code);
  }
  return result;
}();

}  // namespace

std::string_view board_data_column_name(BoardDataColumn column) {
  // No range check: a value cast from an integer of 57 or more would read past the table.
  return names[static_cast<std::size_t>(column)];
}

BoardDataColumnDef board_data_column_def(BoardDataColumn column) {
  return defs[static_cast<std::size_t>(column)];
}

// Example: code 56 gives IsFeatured, while 57 or more gives nullopt, so any integer from outside
// can be checked here before use.
std::optional<BoardDataColumn> board_data_column_from_code(std::size_t code) {
  if (code >= board_data_column_count) return std::nullopt;
  return static_cast<BoardDataColumn>(code);
}

// Returns a reference to the namespace-scope constant, which lives for the whole program.
const std::array<BoardDataColumn, board_data_column_count>& board_data_columns() { return columns; }

std::string board_data_order_column(BoardDataColumn column) {
  // The prefix plus a name from the fixed table, for example CreatedAt gives
  // "board_data.created_at"; no caller text enters the result.
  std::string qualified = "board_data.";
  qualified += board_data_column_name(column);
  return qualified;
}

}  // namespace welk_core::entity
