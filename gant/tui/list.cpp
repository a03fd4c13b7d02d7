/*
 * Draws a List into a buffer clipped to the buffer's area, and scrolls the shared SelectionState
 * so the selection stays in view.
 */
#include "gant/tui/list.hpp"

#include "gant/tui/selection_scroll.hpp"

namespace gant::tui {

void List::render(const Rect& target, Buffer& buf, SelectionState& state) const {
  const Rect area = target.intersection(buf.area());
  buf.set_style(area, style);
  // Updates the offset before the empty-area return, so the state changes even when nothing is
  // drawn.
  state.offset = selection_scroll(state.offset, state.selected, items.size(), area.height);
  if (area.is_empty()) return;
  // Stops at the last visible row or at the last item, whichever comes first.
  for (std::size_t i = 0; i < area.height && state.offset + i < items.size(); ++i) {
    const std::size_t index = state.offset + i;
    const auto y = static_cast<std::uint16_t>(area.y + i);
    buf.set_line(area.x, y, items[index], area.width);
    if (state.selected == index) buf.set_style({area.x, y, area.width, 1}, highlight_style);
  }
}

}  // namespace gant::tui
