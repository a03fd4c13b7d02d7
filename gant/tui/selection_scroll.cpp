/*
 * Computes the first visible row of a scrolled list so that the selection stays in view.
 */
#include "gant/tui/selection_scroll.hpp"

#include <algorithm>

namespace gant::tui {

std::size_t selection_scroll(std::size_t offset, std::optional<std::size_t> selected,
                             std::size_t count, std::size_t visible) {
  if (count == 0) return 0;
  if (selected && visible > 0) {
    const std::size_t sel = std::min(*selected, count - 1);
    if (sel < offset)
      offset = sel;
    else if (sel >= offset + visible)
      offset = sel - visible + 1;
  }
  // With no visible rows the selection is not followed and the offset is only kept on a row:
  // offset 12 with count 10 gives 9.
  if (visible == 0) return std::min(offset, count - 1);
  return std::min(offset, count > visible ? count - visible : 0);
}

}  // namespace gant::tui
