/*
 * Tallies board rows into DashboardCounts and turns the counts into the styled lines of the Today,
 * This Week and All Time cards. count_dashboard turns each row into item facts and hands them to
 * count_item, which bumps the totals, the due-by-today pair and the seven per-day slots of the
 * current week. The card builders only read those counts. The Today card falls back to all to-dos
 * when nothing is due, the week card draws two rows of day cells through build_week_row, and the
 * All Time card is animated purely from the clock value it is given.
 */
#include "vesk/tui/ui/dashboard_lines.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/core.h>

#include "vesk/tui/ui/palette.hpp"
#include "welk_core/util/local_time.hpp"
#include "welk_core/util/utf8.hpp"

namespace vesk::tui::ui {

namespace {

using gant::tui::StyledLine;
using gant::tui::StyledSpan;
using welk_core::entity::BoardDataType;
using welk_core::services::BoardListRow;
using welk_core::util::weekday_of_days;

// today_card_lines picks the tip by (done + total) % 12, so the tip changes whenever the shown
// counts change.
constexpr std::array<std::string_view, 12> dashboard_tips = {
    "Press / to Quick Add a todo",        "Press n to create a new item",
    "Press e to edit selected item",      "Press d to delete selected item",
    "Press x to toggle todo done status", "Press i for full-screen edit mode",
    "Press p to toggle preview panel",    "Press j/k to scroll preview content",
    "Press Shift+S for settings",         "Add due: today to set due date",
    "Use Tab to switch focus areas",      "Press c to copy item content",
};

// Chosen by (now / message_step_ms) % 4, so the message cycles in that order over time.
constexpr std::array<std::string_view, 4> milestone_messages = {
    "You are building something huge.",
    "You are building something massive.",
    "You are building a true milestone.",
    "You are building legacy-level momentum.",
};

// The glyph and its colour share one phase index, so each glyph always appears in the same colour.
constexpr std::array<std::string_view, 3> sparkle_glyphs = {"✦", "✧", "★"};
constexpr std::array<TermColor, 3> sparkle_colors = {palette::accent, palette::info,
                                                     palette::progress};
// Indexed by the offset from week_start, the same 0–6 index as DashboardCounts::planned and
// done_on_day.
constexpr std::array<std::string_view, 7> day_letters = {"M", "T", "W", "T", "F", "S", "S"};
constexpr std::string_view banner = "MILESTONE UNLOCKED";

// done / max(total, 1) * scale in single precision, rounded half away from zero.
std::uint32_t rounded_share(std::uint32_t done, std::uint32_t total, float scale) {
  // For example, 1 of 3 at scale 100 is 33.33, which gives 33, and 2 of 3 gives 67. A total of 0
  // divides by 1, so 0 done shows 0 instead of dividing by zero.
  const float share =
      static_cast<float>(done) / static_cast<float>(std::max<std::uint32_t>(total, 1)) * scale;
  return static_cast<std::uint32_t>(std::round(share));
}

std::string repeated(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// "{label}  {done}/{total}  {percent:>3}%".
StyledLine ratio_line(std::string_view label, std::uint32_t done, std::uint32_t total,
                      std::uint32_t percent) {
  // The percent is right-aligned in three columns, so 7 shows as "  7%" and the lines keep one
  // width whether the percent has one, two or three digits.
  return {.spans = {{std::string(label), fg(palette::secondary)},
                    {"  ", {}},
                    {fmt::format("{}/{}", done, total), fg_bold(palette::white)},
                    {"  ", {}},
                    {fmt::format("{:>3}%", percent), fg_bold(palette::accent)}}};
}

// 0–24 gives warning, 25–49 progress, 50–74 info, and 75 and up success.
TermColor percent_color(std::uint32_t percent) {
  if (percent < 25) return palette::warning;
  if (percent < 50) return palette::progress;
  if (percent < 75) return palette::info;
  return palette::success;
}

}  // namespace

// Every row counts as a record, but only to-dos go further. A to-do without a plan day counts only
// toward all_todos and all_done. A plan day on or before today, overdue ones included, counts as
// due by today. A plan day inside the current week, from week_start to week_start + 6, lands in
// its day's slot.
void count_item(DashboardCounts& counts, const app::ItemFacts& item, std::int64_t today) {
  ++counts.records;
  if (item.type != BoardDataType::Todo) return;
  ++counts.all_todos;
  if (item.done) ++counts.all_done;
  if (!item.plan_day) return;
  const std::int64_t plan = *item.plan_day;
  // Only a done to-do has a completion day.
  const auto done_on = [&](std::int64_t day) { return item.done && item.done_day == day; };
  if (plan <= today) {
    ++counts.due_by_today;
    // A to-do planned for an earlier day but done today counts here; one done on any other day
    // does not.
    if (done_on(today)) ++counts.done_today;
  }
  // For example, when today's weekday index is 2, week_start is today − 2, and a plan day of today
  // + 4 lands in slot 6.
  const std::int64_t week_start = today - weekday_of_days(today);
  if (plan >= week_start && plan <= week_start + 6) {
    const auto day = static_cast<std::size_t>(plan - week_start);
    ++counts.planned[day];
    // A day's done count only takes to-dos finished on the very day they were planned for.
    if (done_on(plan)) ++counts.done_on_day[day];
  }
}

DashboardCounts count_dashboard(std::span<const BoardListRow> items, std::int64_t today) {
  DashboardCounts counts;
  for (const BoardListRow& item : items) count_item(counts, app::item_facts(item), today);
  return counts;
}

std::vector<StyledLine> today_card_lines(const DashboardCounts& counts, std::uint16_t inner_width) {
  // All mode is taken when no to-do is due by today and none was done today. The line then shows
  // every to-do, and the total is at least 1, so a board without to-dos reads "0/1" and 0 %.
  const bool all_mode = counts.due_by_today == 0 && counts.done_today == 0;
  const std::string_view label = all_mode ? "All todos" : "Done today";
  const std::uint32_t done = all_mode ? counts.all_done : counts.done_today;
  const std::uint32_t total =
      all_mode ? std::max<std::uint32_t>(counts.all_todos, 1) : counts.due_by_today;
  // The bar is the inner width less 2, but never shorter than 10 cells, so a narrow card gets a
  // bar wider than its text area. For example, inner width 30 gives 28 cells, and 1 of 4 done
  // fills 7 of them.
  const std::uint32_t bar = std::max(inner_width > 2 ? inner_width - 2 : 0, 10);
  // Keeping filled no greater than bar keeps bar − filled below from wrapping around.
  const std::uint32_t filled = std::min(bar, rounded_share(done, total, static_cast<float>(bar)));
  const std::string_view tip = dashboard_tips[(std::size_t{done} + total) % dashboard_tips.size()];
  return {
      ratio_line(label, done, total, rounded_share(done, total, 100.0F)),
      {.spans = {{repeated("▰", filled), fg(palette::accent)},
                 {repeated("▱", bar - filled),
                  {.fg = palette::muted, .add_modifier = TextModifier::Dim}}}},
      {.spans = {{"Tip", fg(palette::muted)},
                 {": ", {}},
                 {std::string(tip), fg(palette::secondary)}}},
  };
}

std::vector<StyledLine> week_card_lines(const DashboardCounts& counts, std::uint16_t inner_width,
                                        int today_weekday) {
  std::uint32_t planned_total = 0;
  std::uint32_t done_total = 0;
  // A day with nothing planned keeps 0 % instead of being divided.
  std::array<std::uint32_t, 7> percent = {};
  for (std::size_t d = 0; d < 7; ++d) {
    planned_total += counts.planned[d];
    done_total += counts.done_on_day[d];
    if (counts.planned[d] > 0)
      percent[d] = rounded_share(counts.done_on_day[d], counts.planned[d], 100.0F);
  }
  // Four cells with three one-space separators share the inner width, and each cell is at least 8
  // columns. For example, inner width 40 gives (40 − 3) / 4 = 9.
  const auto cell =
      static_cast<std::uint16_t>(std::max((inner_width > 3 ? inner_width - 3 : 0) / 4, 8));
  return {
      ratio_line("Done", done_total, planned_total,
                 rounded_share(done_total, planned_total, 100.0F)),
      build_week_row({0, 1, 2, 3}, cell, percent, counts.planned, today_weekday),
      build_week_row({4, 5, 6, std::nullopt}, cell, percent, counts.planned, today_weekday),
  };
}

StyledLine build_week_row(const std::array<std::optional<int>, 4>& slots, std::uint16_t cell_width,
                          const std::array<std::uint32_t, 7>& percent,
                          const std::array<std::uint32_t, 7>& planned, int today_weekday) {
  // A cell holds the day letter, a space, the bar, a space and a four-column percent, so the bar
  // gets cell_width − 7 columns and never fewer than 2.
  const std::size_t bar = std::max(cell_width > 7 ? cell_width - 7 : 0, 2);
  StyledLine line;
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    if (slot > 0) line.spans.push_back({" ", {}});
    if (!slots[slot]) {
      line.spans.push_back({std::string(cell_width, ' '), {}});
      continue;
    }
    const auto d = static_cast<std::size_t>(*slots[slot]);
    const bool today = *slots[slot] == today_weekday;
    const std::uint32_t shown = std::min<std::uint32_t>(percent[d], 100);
    StyledSpan bar_span;
    // A day with nothing planned shows muted dots instead of an empty bar, so it does not read as
    // 0 % done.
    if (planned[d] == 0) {
      bar_span = {repeated("·", bar), fg(palette::muted)};
    } else {
      const std::size_t filled = std::min<std::size_t>(
          bar, static_cast<std::size_t>(
                   std::round(static_cast<float>(shown) / 100.0F * static_cast<float>(bar))));
      bar_span = {repeated("▰", filled) + repeated("▱", bar - filled),
                  today ? fg_bold(percent_color(percent[d])) : fg(percent_color(percent[d]))};
    }
    line.spans.push_back(
        {std::string(day_letters[d]), today ? fg_bold(palette::progress) : fg(palette::secondary)});
    line.spans.push_back({" ", {}});
    line.spans.push_back(std::move(bar_span));
    line.spans.push_back({" ", {}});
    line.spans.push_back(
        {fmt::format("{:>3}%", shown), today ? fg_bold(palette::white) : fg(palette::secondary)});
  }
  return line;
}

std::vector<StyledLine> all_time_card_lines(const DashboardCounts& counts, std::int64_t now_ms) {
  // Negative clock values count as 0, so every index below stays in range.
  const std::int64_t now = std::max<std::int64_t>(now_ms, 0);
  const auto tick = static_cast<std::uint8_t>(now / shimmer_step_ms);
  const auto phase = static_cast<std::size_t>((now / glyph_step_ms) % 3);
  const std::string_view message =
      milestone_messages[static_cast<std::size_t>((now / message_step_ms) % 4)];
  // lit runs from 0 to 25, eight steps past the 18 banner letters. Lit values 20–25 are three or
  // more letters beyond the last one, so for those ticks no letter is highlighted, which leaves a
  // pause between sweeps.
  const std::size_t lit = tick % (banner.size() + 8);
  const TextStyle glyph = fg(sparkle_colors[phase]);

  StyledLine banner_line;
  banner_line.spans.push_back({std::string(sparkle_glyphs[phase]), glyph});
  banner_line.spans.push_back({" ", {}});
  for (std::size_t i = 0; i < banner.size(); ++i) {
    // The letter under the highlight is white, bold and underlined, letters up to two away take
    // the glyph's colour in bold, and every other letter stays secondary.
    const std::size_t distance = i > lit ? i - lit : lit - i;
    const TextStyle style =
        distance == 0   ? TextStyle{.fg = palette::white,
                                    .add_modifier = TextModifier::Bold | TextModifier::Underlined}
        : distance <= 2 ? fg_bold(sparkle_colors[phase])
                        : fg(palette::secondary);
    banner_line.spans.push_back({std::string(1, banner[i]), style});
  }
  banner_line.spans.push_back({" ", {}});
  banner_line.spans.push_back({std::string(sparkle_glyphs[phase]), glyph});

  return {
      std::move(banner_line),
      {.spans = {{"Done ", fg(palette::secondary)},
                 {fmt::format("{}", counts.all_done), fg_bold(palette::success)},
                 {"  ", {}},
                 {"Records ", fg(palette::secondary)},
                 {fmt::format("{}", counts.records), fg_bold(palette::info)},
                 {"  ", {}},
                 {"Words ", fg(palette::secondary)},
                 {fmt::format("{}", counts.words), fg_bold(palette::accent)}}},
      {.spans = {{fmt::format("{} Milestones are stacking.", message), fg(palette::progress)}}},
  };
}

}  // namespace vesk::tui::ui
