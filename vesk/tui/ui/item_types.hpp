#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "welk_core/entity/board_data_type.hpp"

namespace vesk::tui::ui {

using welk_core::entity::BoardDataType;

// The type code of an exact, case-sensitive English type name ("Todo" 0 .. "Other" 17), or 18
// for any other text.
std::uint8_t type_index_from_name(std::string_view name);

// The type an item's stored name stands for: an English name, else one of the store's aliases
// (待办, 闪念, 思考, 笔记); none for any other text.
std::optional<BoardDataType> resolve_item_type(std::string_view name);

}  // namespace vesk::tui::ui
