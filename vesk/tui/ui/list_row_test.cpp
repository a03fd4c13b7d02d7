/*
 * Checks `build_list_row` with `row_labels` cell by cell: icons, titles, date labels and the
 * colour and modifiers of each span. A fixture pins the zone to Asia/Shanghai, `now` to a
 * Wednesday afternoon and `today_start` to that day's local midnight, so every label and overdue
 * check is fixed. Each test changes the fixture's `context` or an item from `item()` and reads the
 * resulting spans through `row()`.
 */
#include "vesk/tui/ui/list_row.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "welk_core/util/time_zone_test_support.hpp"

namespace vesk::tui::ui {
namespace {

using gant::tui::StyledSpan;
using welk_core::services::BoardListRow;
using welk_core::util::ScopedTimeZone;
using welk_core::util::utc;

// Shanghai is UTC+8 with no daylight saving, so the local wall time is the UTC time less eight
// hours.
std::int64_t shanghai(int year, int month, int day, int hour = 0, int minute = 0) {
  return utc(year, month, day, hour, minute) - 8 * 3600;
}

using gant::tui::TextModifiers;

// Splits 0xRRGGBB into its three bytes for the foreground; the casts keep only the low eight bits
// of each shift.
TextStyle rgb(std::uint32_t hex, TextModifiers modifiers = {}) {
  return {.fg = TermColor::rgb(static_cast<std::uint8_t>(hex >> 16),
                               static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex)),
          .add_modifier = modifiers};
}
TextStyle white_bold() { return {.fg = palette::white, .add_modifier = TextModifier::Bold}; }
const TextModifiers crossed = TextModifier::CrossedOut;
const TextModifiers bold = TextModifier::Bold;

class ListRowTest : public ::testing::Test {
 protected:
  ScopedTimeZone zone{"Asia/Shanghai"};
  const std::int64_t now = shanghai(2024, 6, 12, 14, 30);
  // The list is inactive, so no row looks selected unless a test turns `list_active` on.
  ListRowContext context{.selected = 0,
                         .list_active = false,
                         .circle_unchecked = false,
                         .show_status = true,
                         .today_start = shanghai(2024, 6, 12)};

  // The row's cells, each its one span.
  std::vector<StyledSpan> row(const BoardListRow& item, std::size_t position,
                              std::string_view summary) const {
    // Besides returning the spans, every call checks that the row has no style of its own and that
    // each cell holds exactly one span.
    const gant::tui::TableRow table_row =
        build_list_row(item, position, context, summary, row_labels(item, now));
    EXPECT_EQ(table_row.style, TextStyle{});
    std::vector<StyledSpan> cells;
    for (const auto& cell : table_row.cells) {
      EXPECT_EQ(cell.spans.size(), 1U);
      cells.push_back(cell.spans.at(0));
    }
    return cells;
  }

  BoardListRow item(std::string status = "Todo") const {
    BoardListRow out;
    // The id's first eight characters are what an untitled row shows.
    out.id = "0123abcd-ef45-4678-9abc-def012345678";
    out.type_name = "Todo";
    out.title = "Buy milk";
    out.status = std::move(status);
    out.created_at = shanghai(2024, 6, 10, 8, 0);
    out.updated_at = shanghai(2024, 6, 12, 9, 0);
    return out;
  }
};

TEST_F(ListRowTest, AnOpenRowShowsItsCellsInTheirColours) {
  BoardListRow doing = item("Doing");
  doing.start_time = shanghai(2024, 6, 13, 9, 0);
  // Both times are set to show that the start time decides the label, not the earlier due time.
  doing.due_time = shanghai(2024, 6, 11, 9, 0);  // the start time wins
  EXPECT_EQ(row(doing, 3, "two litres"), (std::vector<StyledSpan>{{"◐", rgb(0xFACC15)},
                                                                  {"Buy milk", white_bold()},
                                                                  {"two litres", rgb(0x6B7280)},
                                                                  {"周四 06-13", rgb(0x4B5563)},
                                                                  {"前天 08:00", rgb(0x6B7280)}}));
  // Without the status column the row loses its first cell: four instead of five.
  context.show_status = false;
  EXPECT_EQ(row(doing, 3, "").size(), 4U);
}

TEST_F(ListRowTest, StatusIconsAndTitles) {
  const std::vector<std::pair<std::string, std::string>> icons = {
      {"Done", "✔"}, {"Doing", "◐"}, {"Archived", "◌"}, {"Todo", "□"}, {"done", "□"}, {"", "□"}};
  for (const auto& [status, icon] : icons) EXPECT_EQ(row(item(status), 1, "")[0].content, icon);
  context.circle_unchecked = true;
  EXPECT_EQ(row(item("Todo"), 1, "")[0].content, "○");
  EXPECT_EQ(row(item("Archived"), 1, "")[0], (StyledSpan{"◌", rgb(0x4B5563)}));
  EXPECT_EQ(row(item("Done"), 1, "")[0], (StyledSpan{"✔", rgb(0x6B7280)}));

  BoardListRow untitled = item();
  untitled.title = "";
  EXPECT_EQ(row(untitled, 1, "")[1].content, "Untitled (0123abcd)");
  untitled.id = "待办事项一二三四五六";
  // Ten CJK characters cut to eight, not to eight bytes.
  EXPECT_EQ(row(untitled, 1, "")[1].content, "Untitled (待办事项一二三四)");
  untitled.title = "   ";
  // A title of spaces is not empty, so no fallback.
  EXPECT_EQ(row(untitled, 1, "")[1].content, "   ");
}

TEST_F(ListRowTest, DateLabelAndOverdueColour) {
  BoardListRow named = item();
  named.content = "Deadline: 2024-06-12 09:30";
  named.updated_at =
      shanghai(2024, 6, 11, 23, 0);  // before today: overdue, whatever the text names
  EXPECT_EQ(row(named, 1, "")[3], (StyledSpan{"09:30", rgb(0xF87171)}));
  // Exactly midnight is not earlier than `today_start`, so the same row is no longer overdue.
  named.updated_at = shanghai(2024, 6, 12, 0, 0);
  EXPECT_EQ(row(named, 1, "")[3], (StyledSpan{"09:30", rgb(0x4B5563)}));

  BoardListRow plain = item();
  // No start, due or named date: the label and the overdue colour both come from `updated_at`, ten
  // days back.
  plain.updated_at = shanghai(2024, 6, 1, 10, 0);
  EXPECT_EQ(row(plain, 1, "")[3], (StyledSpan{"周六 06-01", rgb(0xF87171)}));
  plain.due_time = shanghai(2024, 6, 12, 18, 0);  // the due time decides, not updated_at
  EXPECT_EQ(row(plain, 1, "")[3], (StyledSpan{"18:00", rgb(0x4B5563)}));
}

TEST_F(ListRowTest, DoneRowsAreGreyAndCrossedOutEvenWhenOverdue) {
  BoardListRow done = item("Done");
  // An overdue start time would make the date red, but done rows stay grey.
  done.start_time = shanghai(2024, 6, 1, 10, 0);
  EXPECT_EQ(row(done, 1, "gone"),
            (std::vector<StyledSpan>{{"✔", rgb(0x6B7280)},
                                     {"Buy milk", rgb(0x6B7280, bold | crossed)},
                                     {"gone", rgb(0x6B7280, crossed)},
                                     {"周六 06-01", rgb(0x6B7280, crossed)},
                                     {"前天 08:00", rgb(0x6B7280, crossed)}}));
  // Lower-case "done" is not done: the title stays white, and the date turns red as overdue.
  BoardListRow lower = item("done");
  lower.start_time = shanghai(2024, 6, 1, 10, 0);
  const auto cells = row(lower, 1, "");
  EXPECT_EQ(cells[1].style, white_bold());
  EXPECT_EQ(cells[3].style, rgb(0xF87171));
}

TEST_F(ListRowTest, OnlyTheSelectedRowOfAnActiveListTakesTheAccent) {
  BoardListRow done = item("Done");
  context.selected = 2;
  context.list_active = true;
  const auto selected = row(done, 2, "s");
  for (std::size_t i = 0; i < selected.size(); ++i) {
    // The status cell, index 0, is bold only; every other cell of the selected done row is bold
    // and crossed out.
    EXPECT_EQ(selected[i].style, rgb(0xEC4899, i == 0 ? bold : bold | crossed)) << i;
  }
  // Row 1 is not the selected position, so it keeps the done styling.
  EXPECT_EQ(row(done, 1, "s")[1].style, rgb(0x6B7280, bold | crossed));
  // A changed accent, as during a toggle flash, colours the selected row.
  context.accent = palette::success;
  EXPECT_EQ(row(item(), 2, "s")[1].style, rgb(0x34D399, bold));
  context.list_active = false;
  // With the list inactive the same position looks unselected.
  EXPECT_EQ(row(item(), 2, "s")[1].style, white_bold());
}

TEST(FlashAccent, BlinksInSeventyMillisecondPhasesUntil360) {
  const TermColor accent = TermColor::rgb(0xEC, 0x48, 0x99);
  const TermColor green = TermColor::rgb(0x34, 0xD3, 0x99);
  const TermColor cyan = TermColor::rgb(0x22, 0xD3, 0xEE);
  // Phases of 70 ms alternate green and accent: 0-69 green, 70-139 accent, 140-209 green, up to
  // 350-360 accent; after 360 there is none.
  const std::vector<std::pair<std::int64_t, std::optional<TermColor>>> done_cases = {
      {0, green},   {69, green},   {70, accent},  {100, accent},       {150, green},
      {349, green}, {350, accent}, {360, accent}, {361, std::nullopt}, {5000, std::nullopt}};
  for (const auto& [elapsed, color] : done_cases)
    EXPECT_EQ(flash_accent(elapsed, true), color) << elapsed;
  EXPECT_EQ(flash_accent(150, false), cyan);
  EXPECT_EQ(flash_accent(100, false), accent);
}

}  // namespace
}  // namespace vesk::tui::ui
