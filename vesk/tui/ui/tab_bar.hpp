#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "gant/tui/buffer.hpp"
#include "gant/tui/rect.hpp"
#include "gant/tui/styled_line.hpp"

namespace vesk::tui::ui {

// What one tab shows: "{icon} {label}", then "{count} " when it has items.
struct TabTitle {
  std::string_view icon;
  std::string_view label;
  std::size_t count = 0;
};

// The tabs that fit a bar of `bar_width` columns around `current`, each taking its title's
// width plus one column, grown to the right first, then to the left.
struct TabWindow {
  std::size_t first = 0;
  std::size_t last = 0;
};
TabWindow visible_tab_window(std::span<const TabTitle> titles, std::size_t current,
                             std::uint16_t bar_width);

// The tab bar's line: the window's titles separated by spaces, "‹" and "›" where tabs are
// hidden on that side, the current tab highlighted as the bar's focus says.
gant::tui::StyledLine build_tab_line(std::span<const TabTitle> titles, std::size_t current,
                                     bool focused, std::uint16_t bar_width);

// The tab bar: its whole area cleared to the terminal's background, then the tab line.
void draw_tab_bar(gant::tui::Buffer& buf, const gant::tui::Rect& area,
                  std::span<const TabTitle> titles, std::size_t current, bool focused);

}  // namespace vesk::tui::ui
