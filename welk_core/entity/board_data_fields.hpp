#pragma once

// The record's fields in column order, so that code walking the columns reaches each field
// without a hand-written switch over 57 cases.

#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "welk_core/entity/board_data.hpp"
#include "welk_core/entity/board_data_column.hpp"

namespace welk_core::entity {

// Position must equal the enumerator value of the column the member stores. Only the count is
// checked below, so the order has to be kept by hand.
inline constexpr auto board_data_fields = std::make_tuple(
    &BoardData::id, &BoardData::type_name, &BoardData::content, &BoardData::title,
    &BoardData::created_at, &BoardData::updated_at, &BoardData::status, &BoardData::start_time,
    &BoardData::due_time, &BoardData::done_time, &BoardData::category, &BoardData::amount,
    &BoardData::currency, &BoardData::merchant, &BoardData::location, &BoardData::source,
    &BoardData::tags, &BoardData::thoughts, &BoardData::pin, &BoardData::favo, &BoardData::theme,
    &BoardData::color, &BoardData::priority, &BoardData::is_recurring, &BoardData::recurrence_type,
    &BoardData::recurrence_interval, &BoardData::next_due_date, &BoardData::progress,
    &BoardData::views, &BoardData::goal_type, &BoardData::extra1, &BoardData::extra2,
    &BoardData::attachment, &BoardData::user_addr, &BoardData::user_avatar,
    &BoardData::user_nick_name, &BoardData::hero_url, &BoardData::project_id, &BoardData::read,
    &BoardData::pwd, &BoardData::share, &BoardData::deferral_count, &BoardData::share_url,
    &BoardData::auto_follow, &BoardData::emoji_icon, &BoardData::parent_id, &BoardData::period_type,
    &BoardData::period_count, &BoardData::times_per_period, &BoardData::remind_time,
    &BoardData::device_name, &BoardData::device_type, &BoardData::shared_with_topic,
    &BoardData::category_id, &BoardData::sub_category_id, &BoardData::article_type,
    &BoardData::is_featured);

static_assert(std::tuple_size_v<decltype(board_data_fields)> == board_data_column_count);

// The column definition that a field's C++ type implies.
template <class T>
struct BoardDataFieldDef;
template <>
struct BoardDataFieldDef<std::string> {
  static constexpr BoardDataColumnDef def{core::SqlType::Text, false};
};
template <>
struct BoardDataFieldDef<std::int64_t> {
  static constexpr BoardDataColumnDef def{core::SqlType::Integer, false};
};
// Keeps the inner type's kind and only flips nullability. For example, std::optional<std::int64_t>
// yields {Integer, true}.
template <class T>
struct BoardDataFieldDef<std::optional<T>> {
  static constexpr BoardDataColumnDef def{BoardDataFieldDef<T>::def.type, true};
};
template <>
struct BoardDataFieldDef<Decimal> {
  static constexpr BoardDataColumnDef def{core::SqlType::RealDecimal, false};
};

// Unwraps a pointer to a BoardData data member to the member's type. Any other type has no
// definition and fails to compile.
template <class Member>
struct BoardDataMember;
template <class T>
struct BoardDataMember<T BoardData::*> {
  using type = T;
};

// The type of the field of column `I`.
template <std::size_t I>
using BoardDataFieldType = typename BoardDataMember<
    std::remove_cv_t<std::tuple_element_t<I, std::remove_cv_t<decltype(board_data_fields)>>>>::type;

// Calls `visit(column, member pointer)` for each column in order while it returns true.
// Returns whether every call returned true.
template <class Visit>
constexpr bool walk_board_data_fields(Visit&& visit) {
  // Templated lambda invoked at once with indices 0 to 56. The && fold short-circuits, so visit is
  // not called for the columns after the first false.
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (visit(static_cast<BoardDataColumn>(I), std::get<I>(board_data_fields)) && ...);
  }(std::make_index_sequence<board_data_column_count>{});
}

}  // namespace welk_core::entity
