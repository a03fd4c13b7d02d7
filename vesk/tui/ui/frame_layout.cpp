/*
 * Splits the terminal area into the frame's rectangles: a margin of two columns and one row, then
 * a vertical stack chosen by the inner height, plus the bottom margin row for the status message.
 * `main_layout` then divides the main area horizontally when the preview is shown.
 */
#include "vesk/tui/ui/frame_layout.hpp"

#include <array>

#include "gant/tui/layout.hpp"

namespace vesk::tui::ui {

using gant::tui::Constraint;
using gant::tui::Direction;
using gant::tui::Rect;

FrameLayout frame_layout(const Rect& area) {
  // An area narrower than 4 or shorter than 2 cannot hold the margins, so every part becomes empty
  // instead of shrinking the area below zero.
  const Rect inner = (area.width < 4 || area.height < 2)
                         ? Rect{area.x, area.y, 0, 0}
                         : area.inner({.left = 2, .right = 2, .top = 1, .bottom = 1});
  FrameLayout out;
  // Example: a 40-row screen has 38 inner rows, giving header 3, tabs 1, main 28 (the flexible
  // part), dashboard 5 and status 1.
  if (inner.height >= 20) {
    static constexpr std::array tall = {Constraint::length(3), Constraint::length(1),
                                        Constraint::min(8), Constraint::length(5),
                                        Constraint::length(1)};
    const auto chunks = gant::tui::split(inner, Direction::Vertical, tall);
    out = {chunks[0], chunks[1], chunks[2], chunks[3], chunks[4], {}};
  } else {
    // Below 20 inner rows the dashboard goes away and the tab bar takes two rows.
    static constexpr std::array short_ = {Constraint::length(3), Constraint::length(2),
                                          Constraint::min(10), Constraint::length(1)};
    const auto chunks = gant::tui::split(inner, Direction::Vertical, short_);
    out = {chunks[0], chunks[1], chunks[2], std::nullopt, chunks[3], {}};
  }
  // The message row is the area's last row, the bottom margin, aligned with the inner columns.
  if (area.height >= 2) {
    out.message = {inner.x, static_cast<std::uint16_t>(area.bottom() - 1), inner.width, 1};
  }
  return out;
}

MainLayout main_layout(const Rect& main, bool show_preview) {
  if (!show_preview) return {main, std::nullopt, std::nullopt};
  // With 116 columns this gives a 60-column list, a one-column gap and a 55-column preview.
  static constexpr std::array split = {Constraint::percentage(52), Constraint::length(1),
                                       Constraint::percentage(48)};
  const auto chunks = gant::tui::split(main, Direction::Horizontal, split);
  return {chunks[0], chunks[1], chunks[2]};
}

}  // namespace vesk::tui::ui
