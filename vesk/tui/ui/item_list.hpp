#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "gant/tui/buffer.hpp"
#include "gant/tui/rect.hpp"
#include "gant/tui/selection_scroll.hpp"
#include "gant/tui/table.hpp"

namespace vesk::tui::ui {

struct ItemListPanel {
  std::size_t row_count = 0;
  bool focused = false;  // the focus is on the list: accent border
  bool panel_bg = false;
  bool show_status = false;  // the Todo tab's status column
};

// The list panel: a table of `row_count` rows under a header. Only the rows in view are built,
// through `build_row(position)`. As the table widget would, the drawing keeps the selected row
// in view by moving `state.offset`, moves a selection past the end to the last row and clears it
// when there are no rows.
void draw_item_list(gant::tui::Buffer& buf, const gant::tui::Rect& area, const ItemListPanel& panel,
                    const std::function<gant::tui::TableRow(std::size_t)>& build_row,
                    gant::tui::SelectionState& state);

// The Todo tab without rows: a spinner (a new quarter every 220 ms) and how to add one.
void draw_todo_empty_state(gant::tui::Buffer& buf, const gant::tui::Rect& area, bool panel_bg,
                           std::int64_t now_ms);

// The spinner glyph: ▖ ▘ ▝ ▗, the next one every spinner_step_ms of the wall clock.
inline constexpr std::int64_t spinner_step_ms = 220;
std::string_view spinner_frame(std::int64_t now_ms);

}  // namespace vesk::tui::ui
