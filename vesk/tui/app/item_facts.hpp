#pragma once

// What the tab counts and the dashboard read of one item: its type, whether it is done and the
// local days of its plan and completion. Kept per item with its summary, so that counting every
// loaded item after a change costs no name lookups and no local-time conversions.

#include <cstdint>
#include <optional>
#include <string_view>

#include "welk_core/entity/board_data_type.hpp"
#include "welk_core/services/board_list_rows.hpp"

namespace vesk::tui::app {

using welk_core::entity::BoardDataType;

// The type code of an exact, case-sensitive English type name ("Todo" 0 .. "Other" 17), or 18
// for any other text.
std::uint8_t type_index_from_name(std::string_view name);

// The type an item's stored name stands for: an English name, else one of the store's aliases
// (待办, 闪念, 思考, 笔记); none for any other text.
std::optional<BoardDataType> resolve_item_type(std::string_view name);

struct ItemFacts {
  std::optional<BoardDataType> type;     // resolve_item_type of the type name
  bool done = false;                     // status "Done"
  std::optional<std::int64_t> plan_day;  // local day of the start time, else of the due time
  std::optional<std::int64_t> done_day;  // local day of the done time

  friend bool operator==(const ItemFacts&, const ItemFacts&) = default;
};

// Day numbers count days since 1970-01-01; a time without a local date gives none.
ItemFacts item_facts(const welk_core::services::BoardListRow& item);

}  // namespace vesk::tui::app
