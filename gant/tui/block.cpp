/*
 * Draws a block's style, borders and title into a buffer, and computes the area left inside it.
 * inner() takes off one cell for each border that is set, then the padding; render() draws the
 * edges, then the corners over their ends, then the title on the top row between the side borders.
 */
#include "gant/tui/block.hpp"

namespace gant::tui {

namespace {

struct BorderSymbols {
  const char* horizontal;
  const char* vertical;
  const char* top_left;
  const char* top_right;
  const char* bottom_left;
  const char* bottom_right;
};

// Both sets share their edges and differ only in the corners.
constexpr BorderSymbols kPlain = {"─", "│", "┌", "┐", "└", "┘"};
constexpr BorderSymbols kRounded = {"─", "│", "╭", "╮", "╰", "╯"};

}  // namespace

Rect Block::inner(const Rect& area) const {
  const Margin borders_margin{
      static_cast<std::uint16_t>(borders.contains(Borders::Left) ? 1 : 0),
      static_cast<std::uint16_t>(borders.contains(Borders::Right) ? 1 : 0),
      static_cast<std::uint16_t>(borders.contains(Borders::Top) ? 1 : 0),
      static_cast<std::uint16_t>(borders.contains(Borders::Bottom) ? 1 : 0),
  };
  return area.inner(borders_margin).inner(padding);
}

void Block::render(const Rect& area, Buffer& buf) const {
  // Geometry follows `area`; `visible` only bounds the loops (the buffer clips each write).
  const Rect visible = area.intersection(buf.area());
  if (visible.is_empty()) return;
  buf.set_style(visible, style);
  const BorderSymbols& s = border_type == BorderType::Rounded ? kRounded : kPlain;
  // Last column and row of area, where the right and bottom borders go.
  const std::uint16_t last_x = area.right() - 1, last_y = area.bottom() - 1;
  const bool top = borders.contains(Borders::Top), bottom = borders.contains(Borders::Bottom);
  const bool left = borders.contains(Borders::Left), right = borders.contains(Borders::Right);
  for (std::uint16_t x = visible.x; x < visible.right(); ++x) {
    // Each border symbol is drawn one cell wide.
    if (top) buf.set_string(x, area.y, s.horizontal, border_style, 1);
    if (bottom) buf.set_string(x, last_y, s.horizontal, border_style, 1);
  }
  for (std::uint16_t y = visible.y; y < visible.bottom(); ++y) {
    if (left) buf.set_string(area.x, y, s.vertical, border_style, 1);
    if (right) buf.set_string(last_x, y, s.vertical, border_style, 1);
  }
  // Corners are written after the edges, so they replace the edge symbols at the ends.
  if (top && left) buf.set_string(area.x, area.y, s.top_left, border_style, 1);
  if (top && right) buf.set_string(last_x, area.y, s.top_right, border_style, 1);
  if (bottom && left) buf.set_string(area.x, last_y, s.bottom_left, border_style, 1);
  if (bottom && right) buf.set_string(last_x, last_y, s.bottom_right, border_style, 1);

  // The title fills the top row between the side borders: width 10 with both borders gives 8
  // columns, starting at area.x + 1.
  const int title_width = area.width - (left ? 1 : 0) - (right ? 1 : 0);
  if (title.spans.empty() || title_width <= 0) return;
  buf.set_line(static_cast<std::uint16_t>(area.x + (left ? 1 : 0)), area.y, title,
               static_cast<std::uint16_t>(title_width));
}

}  // namespace gant::tui
