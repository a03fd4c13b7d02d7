/*
 * Lays the three dashboard cards side by side across the band, with a one-column gap between each
 * pair of cards. The band is split 33 % | 1 | 33 % | 1 | 34 %, and the two gaps are painted with
 * the reset background. Each card is a rounded, padded block whose text comes from the line
 * builders in dashboard_lines. The Today and This Week lines are built for the card's inner width.
 * The All Time lines take no width, so only that card's paragraph wraps.
 */
#include "vesk/tui/ui/dashboard.hpp"

#include <array>
#include <string>
#include <utility>

#include "gant/tui/block.hpp"
#include "gant/tui/layout.hpp"
#include "gant/tui/paragraph.hpp"
#include "vesk/tui/ui/palette.hpp"

namespace vesk::tui::ui {

namespace {

using gant::tui::Block;
using gant::tui::Buffer;
using gant::tui::Constraint;
using gant::tui::Paragraph;
using gant::tui::Rect;
using gant::tui::StyledLine;

// The border and the one-column padding on each side leave the text four columns fewer than the
// card's width, which is what inner_width below assumes when the lines are sized.
void draw_card(Buffer& buf, const Rect& area, std::string title, std::vector<StyledLine> lines,
               bool panel_bg, bool wrap) {
  const Block block{.borders = gant::tui::Borders::All,
                    .border_type = gant::tui::BorderType::Rounded,
                    .border_style = fg(palette::muted),
                    .title = {.spans = {{std::move(title), fg_bold(palette::white)}}},
                    .padding = {.left = 1, .right = 1},
                    .style = {.bg = panel_fill(panel_bg)}};
  block.render(area, buf);
  Paragraph paragraph{.text = {.lines = std::move(lines)}, .style = fg(palette::secondary)};
  if (wrap) paragraph.wrap = gant::tui::Wrap{.trim = true};
  paragraph.render(block.inner(area), buf);
}

}  // namespace

void draw_dashboard(Buffer& buf, const Rect& band, const DashboardCounts& counts, bool panel_bg,
                    int today_weekday, std::int64_t now_ms) {
  // The parts come back in this order: cards at indexes 0, 2 and 4, one-column gaps at 1 and 3.
  static constexpr std::array columns = {Constraint::percentage(33), Constraint::length(1),
                                         Constraint::percentage(33), Constraint::length(1),
                                         Constraint::percentage(34)};
  const auto parts = gant::tui::split(band, gant::tui::Direction::Horizontal, columns);
  const Block gap{.style = {.bg = palette::reset}};
  gap.render(parts[1], buf);
  gap.render(parts[3], buf);
  // Cards are as wide as their part; their text goes inside the border and the padding.
  const auto inner_width = [](const Rect& card) {
    // Cards four columns wide or narrower give 0; without the guard the negative difference would
    // turn into a huge width when cast to std::uint16_t.
    return static_cast<std::uint16_t>(card.width > 4 ? card.width - 4 : 0);
  };
  draw_card(buf, parts[0], " Today ", today_card_lines(counts, inner_width(parts[0])), panel_bg,
            false);
  draw_card(buf, parts[2], " This Week ",
            week_card_lines(counts, inner_width(parts[2]), today_weekday), panel_bg, false);
  // all_time_card_lines gets no width, so its lines may run past the card; wrapping with trim
  // folds them inside, where the other two cards are already built to fit.
  draw_card(buf, parts[4], " All Time ", all_time_card_lines(counts, now_ms), panel_bg, true);
}

}  // namespace vesk::tui::ui
