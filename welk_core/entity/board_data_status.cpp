/*
 * Maps item statuses to their stored text by enumerator value, and reads stored text back into a
 * status.
 */
#include "welk_core/entity/board_data_status.hpp"

#include <array>

namespace welk_core::entity {
namespace {

// Indexed by enumerator value, so the order must match the enum.
constexpr std::array<std::string_view, board_data_status_count> texts = {"Todo", "Doing", "Done",
                                                                         "Archived"};

}  // namespace

std::string_view to_string(BoardDataStatus status) {
  return texts[static_cast<std::size_t>(status)];
}

BoardDataStatus board_data_status_from_text(std::string_view text) {
  for (std::size_t code = 1; code < texts.size(); ++code) {
    if (texts[code] == text) return static_cast<BoardDataStatus>(code);
  }
  return BoardDataStatus::Todo;
}

}  // namespace welk_core::entity
