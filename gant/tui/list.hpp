#pragma once

#include <cstddef>
#include <vector>

#include "gant/tui/buffer.hpp"
#include "gant/tui/rect.hpp"
#include "gant/tui/selection_scroll.hpp"
#include "gant/tui/styled_line.hpp"
#include "gant/tui/text_style.hpp"

namespace gant::tui {

// Items one per row. Drawing: `style` is laid over the area; state.offset becomes
// selection_scroll(offset, selected, item count, area height); the items from there fill the
// rows, each cut at the right edge; then `highlight_style` is laid over the whole width of the
// selected item's row (a selection past the last item marks nothing).
struct List {
  std::vector<StyledLine> items = {};
  TextStyle style = {};
  TextStyle highlight_style = {};

  void render(const Rect& area, Buffer& buf, SelectionState& state) const;
};

}  // namespace gant::tui
