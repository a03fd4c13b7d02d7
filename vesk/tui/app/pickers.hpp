#pragma once

// The type picker (3 rows of 6) and the status picker (2 rows of 2) of the editor popups. A grid
// position differs from a type code only for Link (position 5) and Image (position 6).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "welk_core/entity/board_data_type.hpp"

namespace vesk::tui::app {

inline constexpr std::uint8_t type_grid_columns = 6;
inline constexpr std::uint8_t type_grid_size = 18;
inline constexpr std::uint8_t status_grid_columns = 2;
inline constexpr std::uint8_t status_grid_size = 4;

inline constexpr std::array<welk_core::entity::BoardDataType, type_grid_size> type_grid = {
    welk_core::entity::BoardDataType::Todo,        welk_core::entity::BoardDataType::Thought,
    welk_core::entity::BoardDataType::Note,        welk_core::entity::BoardDataType::Diary,
    welk_core::entity::BoardDataType::Clip,        welk_core::entity::BoardDataType::Link,
    welk_core::entity::BoardDataType::Image,       welk_core::entity::BoardDataType::Word,
    welk_core::entity::BoardDataType::Video,       welk_core::entity::BoardDataType::Audio,
    welk_core::entity::BoardDataType::Prompt,      welk_core::entity::BoardDataType::Feed,
    welk_core::entity::BoardDataType::Book,        welk_core::entity::BoardDataType::Paper,
    welk_core::entity::BoardDataType::Transaction, welk_core::entity::BoardDataType::Quote,
    welk_core::entity::BoardDataType::Group,       welk_core::entity::BoardDataType::Other,
};

inline constexpr std::array<std::string_view, status_grid_size> status_grid = {"Todo", "Doing",
                                                                               "Done", "Archived"};

// The type at a grid position; an absent position or one outside the grid stands for Todo.
welk_core::entity::BoardDataType type_at(std::optional<std::uint8_t> position);
std::uint8_t type_position(welk_core::entity::BoardDataType type);

// The status text at a grid position; absent or outside the grid stands for "Todo".
std::string_view status_at(std::optional<std::uint8_t> position);
// The position of a status text; any text but the four statuses sits on "Todo".
std::uint8_t status_position(std::string_view status);

}  // namespace vesk::tui::app
