#pragma once

#include <cstddef>
#include <optional>

namespace gant::tui {

// The selection of a scrolled table or list: the selected row, if any, and the first row drawn.
// Drawing moves `offset` (selection_scroll), never `selected`.
struct SelectionState {
  std::optional<std::size_t> selected = {};
  std::size_t offset = 0;

  friend bool operator==(const SelectionState&, const SelectionState&) = default;
};

// The first visible row of a scrolled list of `count` rows showing `visible` at a time, moved as
// little as possible from `offset`: a selection past the last row counts as the last row; the
// selected row becomes the first visible row when it is above the view and the last when it is
// below; then the offset is kept at most count − visible (at most count − 1 when nothing is
// visible), so the view never shows empty rows after the last while rows above are hidden.
std::size_t selection_scroll(std::size_t offset, std::optional<std::size_t> selected,
                             std::size_t count, std::size_t visible);

}  // namespace gant::tui
