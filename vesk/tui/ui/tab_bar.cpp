/*
 * Lays out the tab bar. visible_tab_window picks a contiguous run of tabs around the current one
 * whose slot widths fit the bar. build_tab_line turns that run into styled spans, adding arrows
 * where tabs are hidden. draw_tab_bar clears the area and renders the line. Widths are clamped to
 * 0xFFFF so sums stay within uint16_t.
 */
#include "vesk/tui/ui/tab_bar.hpp"

#include <algorithm>
#include <string>

#include <fmt/core.h>

#include "gant/tui/block.hpp"
#include "gant/tui/display_width.hpp"
#include "gant/tui/paragraph.hpp"
#include "vesk/tui/ui/palette.hpp"

namespace vesk::tui::ui {

namespace {

using gant::tui::StyledLine;
using gant::tui::StyledSpan;

// Clamps to 65535 so an oversized width stays at the maximum instead of wrapping when narrowed to
// 16 bits.
std::uint16_t saturated(std::size_t value) {
  return static_cast<std::uint16_t>(std::min<std::size_t>(value, 0xFFFF));
}

// An empty string for zero, so a tab without items shows no count.
std::string count_text(std::size_t count) {
  return count > 0 ? fmt::format("{}", count) : std::string();
}

// Columns of a title plus the one that separates it from the next.
std::uint16_t slot_width(const TabTitle& title) {
  // Icon "★" (1 column), label "Inbox" (5) and count 12: 1 + 1 + 5 = 7, plus "12" and its trailing
  // space = 10, plus the separator column = 11.
  std::size_t width =
      gant::tui::display_width(title.icon) + 1 + gant::tui::display_width(title.label);
  if (title.count > 0) width += count_text(title.count).size() + 1;
  return saturated(width + 1);
}

// The current tab is bold, on the accent colour when the bar has focus and on tab_unfocused
// otherwise; other tabs stay secondary, with a panel background only while focused.
TextStyle title_style(bool current, bool focused) {
  if (current) {
    return focused ? TextStyle{.fg = palette::black,
                               .bg = palette::accent,
                               .add_modifier = TextModifier::Bold}
                   : TextStyle{.fg = palette::white,
                               .bg = palette::tab_unfocused,
                               .add_modifier = TextModifier::Bold};
  }
  return focused ? TextStyle{.fg = palette::secondary, .bg = palette::panel}
                 : fg(palette::secondary);
}

}  // namespace

TabWindow visible_tab_window(std::span<const TabTitle> titles, std::size_t current,
                             std::uint16_t bar_width) {
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(titles.size());
  std::ptrdiff_t left = static_cast<std::ptrdiff_t>(current) - 1;
  std::ptrdiff_t right = static_cast<std::ptrdiff_t>(current) + 1;
  // The current tab is always counted first, so current must index titles.
  std::uint16_t used = slot_width(titles[current]);
  const auto fits = [&](std::ptrdiff_t tab) {
    return saturated(std::size_t{used} + slot_width(titles[tab])) <= bar_width;
  };
  const auto add = [&](std::ptrdiff_t tab) {
    used = saturated(std::size_t{used} + slot_width(titles[tab]));
  };
  // Each pass tries one more tab on the right, then one on the left. With bar 20, four slots of 6
  // and current 1: right 2 gives 12, left 0 gives 18, right 3 would need 24 and is refused, so the
  // window is 0..2.
  while (used < bar_width && (right < n || left >= 0)) {
    const bool added_right = right < n && fits(right);
    if (added_right) add(right++);
    if (left >= 0 && fits(left)) {
      add(left--);
      // Stops once a left tab fills the bar exactly.
      if (used >= bar_width) break;
      continue;
    }
    // Stops only when neither side fits; after a right tab is added, the loop keeps going even if
    // the left one did not fit.
    if (!added_right) break;
  }
  // Both cursors stop one past the last tab taken on their side, hence the +1 and -1.
  return {static_cast<std::size_t>(left + 1), static_cast<std::size_t>(right - 1)};
}

StyledLine build_tab_line(std::span<const TabTitle> titles, std::size_t current, bool focused,
                          std::uint16_t bar_width) {
  const TabWindow window = visible_tab_window(titles, current, bar_width);
  StyledLine line;
  // Marks hidden tabs before the window.
  if (window.first > 0) line.spans.push_back({"‹", fg(palette::muted)});
  for (std::size_t tab = window.first; tab <= window.last; ++tab) {
    // The separator column that slot_width counts for each tab.
    if (tab > window.first) line.spans.push_back({" ", {}});
    const TabTitle& title = titles[tab];
    const TextStyle style = title_style(tab == current, focused);
    line.spans.push_back({std::string(title.icon), style});
    line.spans.push_back({" ", style});
    line.spans.push_back({std::string(title.label), style});
    if (title.count > 0) {
      line.spans.push_back({count_text(title.count), style});
      line.spans.push_back({" ", style});
    }
  }
  // Marks hidden tabs after the window.
  if (window.last + 1 < titles.size()) line.spans.push_back({"›", fg(palette::muted)});
  return line;
}

void draw_tab_bar(gant::tui::Buffer& buf, const gant::tui::Rect& area,
                  std::span<const TabTitle> titles, std::size_t current, bool focused) {
  // Fills the whole area with the terminal background first, so the columns the line leaves
  // unwritten are not left with earlier content.
  const gant::tui::Block block{.style = {.bg = palette::reset}};
  block.render(area, buf);
  const gant::tui::Paragraph line{
      .text = {.lines = {build_tab_line(titles, current, focused, area.width)}}};
  line.render(block.inner(area), buf);
}

}  // namespace vesk::tui::ui
