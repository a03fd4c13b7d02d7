/*
 * Tests the dashboard counting and the card line builders against fixed dates in Shanghai.
 * count_dashboard gets a mixed list of items whose expected figures are worked out by hand.
 * today_card_lines, build_week_row, week_card_lines and all_time_card_lines are then checked on
 * the joined text of each line and on the styles of chosen spans. Every expectation about weekdays
 * depends on today being Wednesday 2024-06-12, whose week starts on Monday the 10th.
 */
#include "vesk/tui/ui/dashboard_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk/tui/ui/palette.hpp"
#include "welk_core/util/time_zone_test_support.hpp"

namespace vesk::tui::ui {
namespace {

using gant::tui::StyledLine;
using gant::tui::StyledSpan;
using welk_core::services::BoardListRow;
using welk_core::util::ScopedTimeZone;
using welk_core::util::utc;

// 2024-06-12 08:00 in Shanghai is 00:00 UTC the same day, so this returns utc(2024, 6, 12) there.
std::int64_t shanghai(int year, int month, int day, int hour = 0, int minute = 0) {
  return utc(year, month, day, hour, minute) - 8 * 3600;
}

// Wednesday 2024-06-12 as a day number; its week runs from Monday the 10th.
const std::int64_t today = shanghai(2024, 6, 12, 8) / 86400;
// Because today is taken at 08:00 Shanghai, which is exactly 00:00 UTC, the division above gives a
// whole day number. This is that day's index with Monday as 0, passed as today_weekday.
constexpr int wednesday = 2;

// Drops the styles and keeps only what the line shows, so tests can compare plain strings.
std::string text_of(const StyledLine& line) {
  std::string out;
  for (const auto& span : line.spans) out += span.content;
  return out;
}

// One text per line, in the same order as the lines.
std::vector<std::string> texts(const std::vector<StyledLine>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) out.push_back(text_of(line));
  return out;
}

// A to-do created on 2024-06-01 with no start, due or done time, so each case sets only the times
// it needs.
BoardListRow todo(std::string status = "Todo") {
  BoardListRow item;
  item.type_name = "Todo";
  item.status = std::move(status);
  item.created_at = shanghai(2024, 6, 1);
  item.updated_at = item.created_at;
  return item;
}

TEST(Dashboard, CountsPlannedAndDoneTodosByLocalDay) {
  // Sets the local zone so local days agree with the times built by shanghai(); the day number of
  // today is passed in separately.
  ScopedTimeZone zone("Asia/Shanghai");
  std::vector<BoardListRow> items;
  BoardListRow yesterday_open = todo();  // counts in today's total
  yesterday_open.start_time = shanghai(2024, 6, 11, 9);
  items.push_back(yesterday_open);
  BoardListRow today_done = todo("Done");
  today_done.due_time = shanghai(2024, 6, 12, 10);
  today_done.done_time = shanghai(2024, 6, 12, 11);
  items.push_back(today_done);
  BoardListRow tomorrow_done_today = todo("Done");  // not due yet; done on another day than planned
  tomorrow_done_today.start_time = shanghai(2024, 6, 13, 9);
  tomorrow_done_today.done_time = shanghai(2024, 6, 12, 9);
  items.push_back(tomorrow_done_today);
  BoardListRow done_without_time = todo("Done");  // in the total, never done
  done_without_time.start_time = shanghai(2024, 6, 12, 7);
  items.push_back(done_without_time);
  BoardListRow alias_in_ms = todo();  // 待办 is a to-do; times in milliseconds
  alias_in_ms.type_name = "待办";
  alias_in_ms.start_time = shanghai(2024, 6, 12, 20) * 1000;
  items.push_back(alias_in_ms);
  BoardListRow lower_case = todo();  // not a to-do
  lower_case.type_name = "todo";
  lower_case.start_time = shanghai(2024, 6, 12, 7);
  items.push_back(lower_case);
  items.push_back(todo());  // no plan date: created_at is no fallback
  BoardListRow note;
  note.type_name = "Note";
  note.status = "Done";
  note.title = "two   words";
  note.content = "三 四\u3000五\n六";
  items.push_back(note);
  BoardListRow unplannable =
      todo("Doing");  // a start time off the calendar: no plan date, no fallback
  unplannable.start_time = 9'000'000'000'000'000'000;
  // The valid due time is not taken in place of the bad start time: the expected counts give this
  // item no plan date at all.
  unplannable.due_time = shanghai(2024, 6, 12, 9);
  items.push_back(unplannable);
  BoardListRow last_week = todo("Done");
  last_week.start_time = shanghai(2024, 6, 9, 9);  // Sunday before: due by today, not this week
  last_week.done_time = shanghai(2024, 6, 9, 10);
  items.push_back(last_week);

  DashboardCounts expected;
  // Eight to-dos: every item but lower_case and note. Four have status Done. Five are planned on
  // or before the 12th: yesterday_open, today_done, done_without_time, alias_in_ms and last_week.
  // Only today_done was both due and done today. This week has Tuesday 1, Wednesday 3 and Thursday
  // 1. Of those, only today_done was finished on its planned day. All 10 items are records.
  expected.all_todos = 8;
  expected.all_done = 4;
  expected.due_by_today = 5;
  expected.done_today = 1;
  expected.planned = {0, 1, 3, 1, 0, 0, 0};
  expected.done_on_day = {0, 0, 1, 0, 0, 0, 0};
  expected.records = 10;
  EXPECT_EQ(count_dashboard(items, today), expected);
}

// With zero to-dos the figure reads 0/1 and 0%. At inner width 20 the bar has 18 cells, two fewer
// than the width.
TEST(Dashboard, TodayCardWithoutAnythingPlanned) {
  DashboardCounts none;
  EXPECT_EQ(texts(today_card_lines(none, 20)),
            (std::vector<std::string>{"All todos  0/1    0%", "▱▱▱▱▱▱▱▱▱▱▱▱▱▱▱▱▱▱",
                                      "Tip: Press n to create a new item"}));
  none.all_todos = 4;
  none.all_done = 3;
  // 3/4 over a bar of at least 10: 7.5 rounds up to 8.
  EXPECT_EQ(texts(today_card_lines(none, 5)),
            (std::vector<std::string>{"All todos  3/4   75%", "▰▰▰▰▰▰▰▰▱▱",
                                      "Tip: Press j/k to scroll preview content"}));
}

// Once something is due by today, the first line switches to "Done today" with
// done_today/due_by_today. Here that is 1/4, or 25%, and 8 of the 32 bar cells, which is the width
// of 34 minus 2.
TEST(Dashboard, TodayCardShowsTodaysShareInItsStyles) {
  DashboardCounts counts;
  counts.due_by_today = 4;
  counts.done_today = 1;
  const auto lines = today_card_lines(counts, 34);
  EXPECT_EQ(texts(lines),
            (std::vector<std::string>{"Done today  1/4   25%", "▰▰▰▰▰▰▰▰▱▱▱▱▱▱▱▱▱▱▱▱▱▱▱▱▱▱▱▱▱▱▱▱",
                                      "Tip: Press i for full-screen edit mode"}));
  EXPECT_EQ(lines[0].spans, (std::vector<StyledSpan>{{"Done today", fg(palette::secondary)},
                                                     {"  ", {}},
                                                     {"1/4", fg_bold(palette::white)},
                                                     {"  ", {}},
                                                     {" 25%", fg_bold(palette::accent)}}));
  // The filled part of the bar is in the accent color; the empty part is muted and dimmed.
  EXPECT_EQ(lines[1].spans[0].style, fg(palette::accent));
  EXPECT_EQ(lines[1].spans[1].style,
            (TextStyle{.fg = palette::muted, .add_modifier = TextModifier::Dim}));
  EXPECT_EQ(lines[2].spans, (std::vector<StyledSpan>{
                                {"Tip", fg(palette::muted)},
                                {": ", {}},
                                {"Press i for full-screen edit mode", fg(palette::secondary)}}));
}

// Each 12-column slot is letter, space, a 5-cell bar, space and a 4-column percent. That makes
// 1+1+5+1+4 = 12 columns, and an empty slot is 12 spaces. Wednesday's 33% fills 2 of the 5 cells
// and Thursday's 100% fills all 5.
TEST(Dashboard, WeekRowsAtTwelveColumns) {
  const std::array<std::uint32_t, 7> percent = {0, 0, 33, 100, 0, 0, 0};
  const std::array<std::uint32_t, 7> planned = {0, 1, 3, 2, 0, 0, 0};
  const StyledLine first = build_week_row({0, 1, 2, 3}, 12, percent, planned, wednesday);
  EXPECT_EQ(text_of(first), "M ·····   0% T ▱▱▱▱▱   0% W ▰▰▱▱▱  33% T ▰▰▰▰▰ 100%");
  EXPECT_EQ(text_of(build_week_row({4, 5, 6, std::nullopt}, 12, percent, planned, wednesday)),
            "F ·····   0% S ·····   0% S ·····   0%             ");
  // Monday: no plans, dotted; Wednesday is today: bold letter, bar and figure.
  EXPECT_EQ(std::vector<StyledSpan>(first.spans.begin(), first.spans.begin() + 6),
            (std::vector<StyledSpan>{{"M", fg(palette::secondary)},
                                     {" ", {}},
                                     {"·····", fg(palette::muted)},
                                     {" ", {}},
                                     {"  0%", fg(palette::secondary)},
                                     {" ", {}}}));
  // Each slot takes six spans, counting its trailing separator, so the bar of slot k sits at span
  // 6k+2: Tuesday's bar is 8 and Thursday's is 20.
  EXPECT_EQ(first.spans[8].style, fg(palette::warning));  // Tuesday, 0 % of a plan
  EXPECT_EQ(std::vector<StyledSpan>(first.spans.begin() + 12, first.spans.begin() + 17),
            (std::vector<StyledSpan>{{"W", fg_bold(palette::progress)},
                                     {" ", {}},
                                     {"▰▰▱▱▱", fg_bold(palette::progress)},
                                     {" ", {}},
                                     {" 33%", fg_bold(palette::white)}}));
  EXPECT_EQ(first.spans[20].style, fg(palette::success));  // Thursday, 100 %
  // Today without plans keeps a plain dotted bar.
  EXPECT_EQ(build_week_row({0, 1, 2, 3}, 12, percent, planned, 0).spans[2].style,
            fg(palette::muted));
}

// The bar never drops below two cells, so at width 8 each slot spans 9 columns, one more than
// asked. 60% of 2 cells rounds to 1, 49% also gives 1, and 24% gives 0.
TEST(Dashboard, WeekRowsAtEightColumnsRunOneColumnWide) {
  const std::array<std::uint32_t, 7> percent = {100, 60, 49, 24, 0, 0, 0};
  const std::array<std::uint32_t, 7> planned = {1, 5, 2, 4, 0, 0, 0};
  const StyledLine line = build_week_row({0, 1, 2, 3}, 8, percent, planned, 6);
  EXPECT_EQ(text_of(line), "M ▰▰ 100% T ▰▱  60% W ▰▱  49% T ▱▱  24%");
  // Only the bar styles are checked here. 100% is success, 60% is info, 49% is progress and 24% is
  // warning; weekday 6 is Sunday, so no slot is styled as today.
  EXPECT_EQ(line.spans[2].style, fg(palette::success));
  EXPECT_EQ(line.spans[8].style, fg(palette::info));
  EXPECT_EQ(line.spans[14].style, fg(palette::progress));
  EXPECT_EQ(line.spans[20].style, fg(palette::warning));
}

// Five plans this week with one done gives 1/5, or 20%. Thursday shows 0% because done_on_day has
// nothing for it.
TEST(Dashboard, WeekCardTotals) {
  DashboardCounts counts;
  counts.planned = {0, 1, 3, 1, 0, 0, 0};
  counts.done_on_day = {0, 0, 1, 0, 0, 0, 0};
  // Inner width 51: cells of (51 - 3) / 4 = 12 columns.
  EXPECT_EQ(texts(week_card_lines(counts, 51, wednesday)),
            (std::vector<std::string>{"Done  1/5   20%",
                                      "M ·····   0% T ▱▱▱▱▱   0% W ▰▰▱▱▱  33% T ▱▱▱▱▱   0%",
                                      "F ·····   0% S ·····   0% S ·····   0%             "}));
  // With no plans the header reads 0/0, unlike the today card's 0/1.
  EXPECT_EQ(text_of(week_card_lines(DashboardCounts{}, 10, wednesday)[0]), "Done  0/0    0%");
}

// The shimmer tick is now_ms / 260 kept to 8 bits. Tick 0 lights letter 0, and 2900 ms gives tick
// 11, so letter 11 is lit. At 6000 ms the tick is 23, past all 18 letters. 260*260 ms gives tick
// 260, and 260 mod 256 = 4. A negative now_ms lights letter 0 here, just as 0 does.
TEST(Dashboard, AllTimeBannerFollowsTheWallClock) {
  DashboardCounts counts;
  counts.all_done = 3;
  counts.records = 12;
  counts.words = 345;
  struct Case {
    std::int64_t now_ms;
    std::string glyph;
    TermColor glyph_color;
    int lit;  // index of the white letter, -1 for none
    std::string message;
  };
  const std::vector<Case> cases = {
      {0, "✦", palette::accent, 0, "You are building something huge."},
      {-5000, "✦", palette::accent, 0, "You are building something huge."},
      {2900, "★", palette::progress, 11, "You are building something massive."},
      {6000, "✧", palette::info, -1, "You are building a true milestone."},
      {260 * 260, "✦", palette::accent, 4,
       "You are building something huge."},  // the tick keeps 8 bits
  };
  for (const Case& c : cases) {
    const auto lines = all_time_card_lines(counts, c.now_ms);
    EXPECT_EQ(texts(lines), (std::vector<std::string>{c.glyph + " MILESTONE UNLOCKED " + c.glyph,
                                                      "Done 3  Records 12  Words 345",
                                                      c.message + " Milestones are stacking."}))
        << c.now_ms;
    const auto& banner = lines[0].spans;
    // The 22 spans are the glyph, a space, the 18 characters of "MILESTONE UNLOCKED", a space and
    // the glyph again.
    ASSERT_EQ(banner.size(), 22U);
    EXPECT_EQ(banner[0].style, fg(c.glyph_color));
    EXPECT_EQ(banner[21].style, fg(c.glyph_color));
    // The lit letter is white, bold and underlined. Letters up to two away are bold in the glyph's
    // color, and all the others are secondary.
    for (int i = 0; i < 18; ++i) {
      const int distance = c.lit < 0 ? 99 : std::abs(i - c.lit);
      const TextStyle expected =
          distance == 0   ? TextStyle{.fg = palette::white,
                                      .add_modifier = TextModifier::Bold | TextModifier::Underlined}
          : distance <= 2 ? fg_bold(c.glyph_color)
                          : fg(palette::secondary);
      // Letter i sits at span i + 2, after the glyph and its space.
      EXPECT_EQ(banner[static_cast<std::size_t>(i) + 2].style, expected)
          << c.now_ms << " letter " << i;
    }
    EXPECT_EQ(lines[2].spans[0].style, fg(palette::progress));
  }
  // At tick 19 (4940 ms) the light is past the letters, the last one still two away from it.
  EXPECT_EQ(all_time_card_lines(counts, 4940)[0].spans[19].style, fg_bold(palette::accent));
  const auto totals = all_time_card_lines(counts, 0)[1].spans;
  EXPECT_EQ(totals[1], (StyledSpan{"3", fg_bold(palette::success)}));
  EXPECT_EQ(totals[4], (StyledSpan{"12", fg_bold(palette::info)}));
  EXPECT_EQ(totals[7], (StyledSpan{"345", fg_bold(palette::accent)}));
}

}  // namespace
}  // namespace vesk::tui::ui
