/*
 * Translates between picker grid positions and the constant type and status grids; positions that
 * are absent or past the grid fall back to the first entry.
 */
#include "vesk/tui/app/pickers.hpp"

#include <algorithm>

namespace vesk::tui::app {

welk_core::entity::BoardDataType type_at(std::optional<std::uint8_t> position) {
  if (!position || *position >= type_grid_size) return welk_core::entity::BoardDataType::Todo;
  return type_grid[*position];
}

std::uint8_t type_position(welk_core::entity::BoardDataType type) {
  return static_cast<std::uint8_t>(std::ranges::find(type_grid, type) - type_grid.begin());
}

std::string_view status_at(std::optional<std::uint8_t> position) {
  if (!position || *position >= status_grid_size) return status_grid[0];
  return status_grid[*position];
}

std::uint8_t status_position(std::string_view status) {
  const auto found = std::ranges::find(status_grid, status);
  // Unknown text maps to 0, the same slot status_at falls back to.
  return found == status_grid.end() ? 0 : static_cast<std::uint8_t>(found - status_grid.begin());
}

}  // namespace vesk::tui::app
