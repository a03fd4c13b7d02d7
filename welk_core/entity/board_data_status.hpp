#pragma once

#include <cstdint>
#include <string_view>

namespace welk_core::entity {

// Item statuses; `status` stores the text. The store itself only interprets "Done".
enum class BoardDataStatus : std::uint8_t {
  Todo,
  Doing,
  Done,
  Archived,
};

inline constexpr std::uint8_t board_data_status_count = 4;

std::string_view to_string(BoardDataStatus status);

// "Doing", "Done" and "Archived" byte for byte; every other text reads as Todo.
BoardDataStatus board_data_status_from_text(std::string_view text);

}  // namespace welk_core::entity
