#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "gant/tui/styled_line.hpp"
#include "vesk/tui/app/item_facts.hpp"
#include "welk_core/services/board_list_rows.hpp"

namespace vesk::tui::ui {

// The figures of the three dashboard cards, over the loaded items.
struct DashboardCounts {
  std::uint32_t all_todos = 0;
  std::uint32_t all_done = 0;
  std::uint32_t due_by_today = 0;                 // planned on or before today
  std::uint32_t done_today = 0;                   // of those, done today
  std::array<std::uint32_t, 7> planned = {};      // per day of this week, Monday first
  std::array<std::uint32_t, 7> done_on_day = {};  // of those, done on their planned day
  std::uint32_t records = 0;
  std::uint32_t words = 0;  // not counted here: the item summaries keep each item's words

  friend bool operator==(const DashboardCounts&, const DashboardCounts&) = default;
};

// Adds one item to the counts but for `words`; `today` is the day number (days since
// 1970-01-01) of the local date.
void count_item(DashboardCounts& counts, const app::ItemFacts& item, std::int64_t today);

// count_item over the items.
DashboardCounts count_dashboard(std::span<const welk_core::services::BoardListRow> items,
                                std::int64_t today);

// The card lines, top to bottom, for a card `inner_width` columns wide.
std::vector<gant::tui::StyledLine> today_card_lines(const DashboardCounts& counts,
                                                    std::uint16_t inner_width);
std::vector<gant::tui::StyledLine> week_card_lines(const DashboardCounts& counts,
                                                   std::uint16_t inner_width, int today_weekday);
// `now_ms` drives the banner's shimmer, glyph and message, which move on these steps of it.
inline constexpr std::int64_t shimmer_step_ms = 260;
inline constexpr std::int64_t glyph_step_ms = 1400;
inline constexpr std::int64_t message_step_ms = 2400;
std::vector<gant::tui::StyledLine> all_time_card_lines(const DashboardCounts& counts,
                                                       std::int64_t now_ms);

// One line of the week card: four slots of `cell_width` columns (a weekday 0..6, Monday first,
// or empty) separated by single spaces.
gant::tui::StyledLine build_week_row(const std::array<std::optional<int>, 4>& slots,
                                     std::uint16_t cell_width,
                                     const std::array<std::uint32_t, 7>& percent,
                                     const std::array<std::uint32_t, 7>& planned,
                                     int today_weekday);

}  // namespace vesk::tui::ui
