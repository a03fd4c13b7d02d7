/*
 * Tests the list panel's drawing end to end: each test fills a `Buffer` through `draw_item_list`
 * or `draw_todo_empty_state`, then compares the plain text of its rows and, through `style_runs`,
 * the colours and modifiers of chosen spans. Rows come either from `build_list_row` with real date
 * labels under a fixed Shanghai zone, or from `text_row` for layout-only cases. A `SelectionState`
 * passed in by reference is checked after each draw, since the drawing may move its offset or
 * clamp its selection.
 */
#include "vesk/tui/ui/item_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gant/tui/tui_test_support.hpp"
#include "vesk/tui/ui/list_row.hpp"
#include "welk_core/util/time_zone_test_support.hpp"

namespace vesk::tui::ui {
namespace {

using gant::tui::Buffer;
using gant::tui::SelectionState;
using gant::tui::TableRow;
using welk_core::services::BoardListRow;
using welk_core::util::ScopedTimeZone;
using welk_core::util::utc;
using Lines = std::vector<std::string>;

// The top and bottom rules are runs of `─`, one per column, so `rule(60)` is 60 glyphs but 180
// bytes.
std::string spaces(std::size_t n) { return std::string(n, ' '); }
std::string rule(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += "─";
  return out;
}

// One unstyled single-span cell per string: enough for the tests that check only which rows are
// built and where they land.
TableRow text_row(std::vector<std::string> cells) {
  TableRow row;
  for (auto& cell : cells) row.cells.push_back({.spans = {{std::move(cell), {}}}});
  return row;
}

TEST(ItemListPanel, TableUnderTopAndBottomRules) {
  ScopedTimeZone zone("Asia/Shanghai");
  const std::int64_t now = utc(2024, 6, 12, 6, 30);  // Wednesday 14:30 in Shanghai
  BoardListRow item;
  item.id = "a";
  item.title = "Buy milk";
  item.status = "Todo";
  item.start_time = utc(2024, 6, 13, 1, 0);
  item.created_at = utc(2024, 6, 10, 0, 0);
  // Row 0 is selected and the list has the keys, so the one built row takes the accent.
  const ListRowContext context{.selected = 0, .list_active = true};
  Buffer buf({0, 0, 60, 6});
  SelectionState state{.selected = 0};
  draw_item_list(
      buf, buf.area(), {.row_count = 1, .focused = true},
      [&](std::size_t position) {
        // The labels are computed against `now`, so the due label names the day after the
        // Wednesday of `now` and the created label counts back two days.
        return build_list_row(item, position, context, "two litres", row_labels(item, now));
      },
      state);
  // 58 columns inside the padding; after three gaps of 1 the title column gives way to 11.
  EXPECT_EQ(buf.text_lines(),
            (Lines{rule(60), " Title       Content              Due          Created      ",
                   " Buy milk    two litres           周四 06-13   前天 08:00   ", spaces(60),
                   spaces(60), rule(60)}));
  // A focused panel draws its rule in the accent colour; compare the unfocused rule checked in the
  // status column test.
  EXPECT_EQ(style_runs(buf, 0, 0, 2), "──{fg=Rgb(236,72,153)}");
  // The one-column padding is unstyled, the header text is bold and dim, and the space padding a
  // header cell to its width stays dim without bold.
  EXPECT_EQ(style_runs(buf, 1, 0, 14),
            " {}|Title{fg=Rgb(107,114,128) +BOLD|DIM}|       {fg=Rgb(107,114,128) "
            "+DIM}|C{fg=Rgb(107,114,128) +BOLD|DIM}");
  // The selected row's title is accent and bold from column 1, just past the padding.
  EXPECT_EQ(style_runs(buf, 2, 1, 9), "Buy milk{fg=Rgb(236,72,153) +BOLD}");
}

TEST(ItemListPanel, BuildsOnlyTheRowsInViewAndKeepsTheSelectionInside) {
  // Six rows: top rule, header, three item rows and bottom rule, so three items fit.
  Buffer buf({0, 0, 60, 6});  // a header and three rows inside the rules
  std::vector<std::size_t> built;
  const auto build = [&](std::size_t position) {
    built.push_back(position);
    return text_row({"row " + std::to_string(position)});
  };
  // Offset starts at 0, so selecting 10 forces a scroll: the offset becomes 10 - 3 + 1 = 8, with
  // the selection on the last row in view.
  SelectionState state{.selected = 10};
  draw_item_list(buf, buf.area(), {.row_count = 20}, build, state);
  EXPECT_EQ(built, (std::vector<std::size_t>{8, 9, 10}));
  EXPECT_EQ(state, (SelectionState{.selected = 10, .offset = 8}));
  EXPECT_EQ(buf.row_text(2).substr(0, 7), " row 8 ");
  EXPECT_EQ(buf.row_text(4).substr(0, 8), " row 10 ");

  built.clear();
  // A selection past the end of 20 rows is moved to 19, and the offset to 19 - 3 + 1 = 17,
  // whatever it was.
  state = {.selected = 25, .offset = 2};
  draw_item_list(buf, buf.area(), {.row_count = 20}, build, state);
  EXPECT_EQ(state, (SelectionState{.selected = 19, .offset = 17}));
  EXPECT_EQ(built, (std::vector<std::size_t>{17, 18, 19}));

  // With no rows the whole state goes back to its defaults, offset included.
  state = {.selected = 3, .offset = 5};
  draw_item_list(buf, buf.area(), {.row_count = 0}, build, state);
  EXPECT_EQ(state, SelectionState{});
  EXPECT_EQ(buf.row_text(1).substr(0, 8), " Title  ");  // the header stays without rows
}

TEST(ItemListPanel, StatusColumnOnTheTodoTab) {
  Buffer buf({0, 0, 60, 4});
  SelectionState state;
  draw_item_list(
      buf, buf.area(), {.row_count = 0, .show_status = true},
      [](std::size_t) { return TableRow{}; }, state);
  // [3, Max 60, Min 20, 12, 12] in 58 columns less 4 gaps would leave the title 7: Created goes.
  EXPECT_EQ(buf.row_text(1), " ●   Title                Content              Start        ");
  EXPECT_EQ(style_runs(buf, 1, 1, 6),
            "●   {fg=Rgb(107,114,128) +DIM}|T{fg=Rgb(107,114,128) +BOLD|DIM}");
  // Unfocused, the rule takes a grey instead of the accent.
  EXPECT_EQ(style_runs(buf, 0, 0, 1), "─{fg=Rgb(75,85,99)}");
}

// The list at 40x12 gets 36 columns: the title stays, the columns after it give way.
TEST(ItemListPanel, ANarrowListKeepsTheTitle) {
  ScopedTimeZone zone("Asia/Shanghai");
  const std::int64_t now = utc(2024, 6, 12, 6, 30);
  BoardListRow item;
  item.id = "a";
  item.title = "Buy milk for the week";
  item.status = "Todo";
  item.created_at = utc(2024, 6, 10, 0, 0);
  item.updated_at = item.created_at;
  const ListRowContext context{.show_status = true};
  Buffer buf({0, 0, 36, 4});
  SelectionState state;
  draw_item_list(
      buf, buf.area(), {.row_count = 1, .show_status = true},
      [&](std::size_t position) {
        return build_list_row(item, position, context, "two litres", row_labels(item, now));
      },
      state);
  EXPECT_EQ(buf.text_lines(), (Lines{rule(36), " ●   Title                          ",
                                     " □   Buy milk for the week          ", rule(36)}));

  // Which columns each width keeps, the status column included.
  const struct {
    std::uint16_t width;
    bool status;
    const char* header;
  } cases[] = {
      {20, true, " ●   Title          "},
      {60, false, " Title       Content              Due          Created      "},
      {50, false, " Title          Content              Due          "},
      {40, false, " Title             Content              "},
  };
  // Each width gets its own buffer and an empty list, so only the header row shows which columns
  // survive.
  for (const auto& c : cases) {
    Buffer header({0, 0, c.width, 3});
    SelectionState none;
    draw_item_list(
        header, header.area(), {.row_count = 0, .show_status = c.status},
        [](std::size_t) { return TableRow{}; }, none);
    EXPECT_EQ(header.row_text(1), c.header) << c.width << (c.status ? " with status" : "");
  }
}

TEST(ItemListPanel, TodoEmptyStateWithSpinner) {
  Buffer buf({0, 0, 50, 8});
  // At 440 ms the spinner is on its third frame, 440 / 220 = 2; `panel_bg` puts a background
  // colour under every cell, rules included.
  draw_todo_empty_state(buf, buf.area(), true, 440);
  EXPECT_EQ(buf.text_lines(),
            (Lines{rule(50), spaces(50), spaces(15) + "▝ No todos for today" + spaces(15),
                   spaces(4) + "Press / to Quick Add, or n to create one." + spaces(5),
                   spaces(19) + "vesk v0.1.0" + spaces(20), spaces(50), spaces(50), rule(50)}));
  EXPECT_EQ(style_runs(buf, 2, 15, 21),
            "▝{fg=Rgb(52,211,153) bg=Rgb(17,27,48)}| {fg=Rgb(107,114,128) bg=Rgb(17,27,48)}|No "
            "t{fg=White bg=Rgb(17,27,48) +BOLD}");
  EXPECT_EQ(style_runs(buf, 0, 0, 1), "─{fg=Rgb(75,85,99) bg=Rgb(17,27,48)}");
  // Four frames of 220 ms: 219 is still the first, 880 wraps back to it, and a negative time also
  // gives the first frame.
  const std::vector<std::pair<std::int64_t, std::string>> frames = {
      {0, "▖"}, {219, "▖"}, {220, "▘"}, {440, "▝"}, {660, "▗"}, {880, "▖"}, {-5, "▖"}};
  for (const auto& [ms, glyph] : frames) EXPECT_EQ(spinner_frame(ms), glyph) << ms;
}

}  // namespace
}  // namespace vesk::tui::ui
