/*
 * Checks the preview panel against whole drawn rows and style runs in each state: the no-selection
 * and all-clear notices, the wave at chosen times, scrolled Markdown that comes back unchanged to
 * its caller, indentation kept alike by the panel and the writing preview, and which to-do items
 * count as open today.
 */
#include "vesk/tui/ui/preview_panel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gant/tui/md_view/render_markdown.hpp"
#include "gant/tui/tui_test_support.hpp"
#include "vesk/tui/ui/markdown_preview.hpp"
#include "vesk/tui/ui/palette.hpp"

namespace vesk::tui::ui {
namespace {

using gant::tui::Buffer;
using gant::tui::StyledText;
using welk_core::services::BoardListRow;
using Lines = std::vector<std::string>;

// An empty inner row of a 40-wide panel: two border cells around 38 blanks.
const std::string border_blank = "│" + std::string(38, ' ') + "│";

TEST(PreviewPanel, NoSelectionAsksForOne) {
  Buffer buf({0, 0, 40, 8});
  StyledText markdown;
  draw_preview(buf, buf.area(), {.state = PreviewState::NoSelection, .focused = true}, markdown);
  EXPECT_EQ(buf.text_lines(), (Lines{
                                  "╭ Preview ─────────────────────────────╮",
                                  "│            Select an item            │",
                                  "│   ↑↓ to navigate, Enter to toggle    │",
                                  "│               preview.               │",
                                  border_blank,
                                  border_blank,
                                  border_blank,
                                  "╰──────────────────────────────────────╯",
                              }));
  // Muted border even with the focus; the title in the accent.
  EXPECT_EQ(style_runs(buf, 0, 0, 11),
            "╭{fg=Rgb(75,85,99)}| Preview {fg=Rgb(236,72,153) +BOLD}|─{fg=Rgb(75,85,99)}");
  EXPECT_EQ(style_runs(buf, 1, 13, 27), "Select an item{fg=White +BOLD}");
  EXPECT_EQ(style_runs(buf, 2, 4, 8), "↑↓ t{fg=Rgb(107,114,128)}");
}

TEST(PreviewPanel, AllClearNoticeWithItsWave) {
  Buffer buf({0, 0, 40, 8});
  StyledText markdown;
  // 900 ms is wave step 5, and panel_bg puts the panel fill, Rgb(17,27,48), behind every cell, as
  // the style runs below show.
  draw_preview(buf, buf.area(), {.state = PreviewState::AllClear, .panel_bg = true, .now_ms = 900},
               markdown);
  EXPECT_EQ(buf.text_lines(), (Lines{
                                  "╭ Preview ─────────────────────────────╮",
                                  "│           All clear today            │",
                                  "│               ▆▇█▇▆▅▄▃               │",
                                  "│  Add one: press / (Quick Add) or n   │",
                                  "│                (New).                │",
                                  "│             vesk v0.1.0              │",
                                  border_blank,
                                  "╰──────────────────────────────────────╯",
                              }));
  EXPECT_EQ(style_runs(buf, 2, 16, 24), "▆▇█▇▆▅▄▃{fg=Rgb(34,211,238) bg=Rgb(17,27,48) +DIM}");
  EXPECT_EQ(style_runs(buf, 5, 14, 25), "vesk v0.1.0{fg=Rgb(75,85,99) bg=Rgb(17,27,48)}");
  // 179 ms is still step 0 and 180 ms is step 1. Six steps wrap back to the first frame, and a
  // negative time counts as step 0.
  EXPECT_EQ(wave_frame(0), "▁▂▃▄▅▆▇█");
  EXPECT_EQ(wave_frame(179), "▁▂▃▄▅▆▇█");
  EXPECT_EQ(wave_frame(180), "▂▃▄▅▆▇█▇");
  EXPECT_EQ(wave_frame(180 * 6), "▁▂▃▄▅▆▇█");
  EXPECT_EQ(wave_frame(-1000), "▁▂▃▄▅▆▇█");
}

TEST(PreviewPanel, MarkdownScrollsAndKeepsItsText) {
  StyledText markdown{.lines = {{.spans = {{"first", {}}}},
                                {.spans = {{"  indented second", {.fg = palette::info}}}},
                                {.spans = {{"third", {}}}}}};
  const StyledText original = markdown;
  Buffer buf({0, 0, 40, 6});
  // Scroll 1 skips "first", so the indented line becomes the top row and keeps its two leading
  // blanks, because the panel wraps without trimming.
  draw_preview(buf, buf.area(), {.state = PreviewState::Markdown, .focused = true, .scroll = 1},
               markdown);
  // The text lent to the paragraph must come back whole so it can be drawn again on the next
  // frame.
  EXPECT_EQ(markdown, original);
  EXPECT_EQ(buf.row_text(1), "│   indented second                    │");
  EXPECT_EQ(buf.row_text(2), "│ third                                │");
  // Focused in the Markdown state, so the border takes the accent.
  EXPECT_EQ(style_runs(buf, 0, 0, 1), "╭{fg=Rgb(236,72,153)}");
  EXPECT_EQ(style_runs(buf, 2, 2, 7), "third{fg=Rgb(107,114,128)}");

  Buffer past({0, 0, 40, 6});
  // Scroll 3 passes all three lines, which leaves every inner row blank; without the focus the
  // border is muted.
  draw_preview(past, past.area(), {.state = PreviewState::Markdown, .scroll = 3}, markdown);
  for (std::uint16_t y = 1; y < 5; ++y) EXPECT_EQ(past.row_text(y), border_blank) << y;
  EXPECT_EQ(style_runs(past, 0, 0, 1), "╭{fg=Rgb(75,85,99)}");
}

// Both previews keep the indentation of code and nested lists; only rows that a wrap starts lose
// the white space of the break.
TEST(PreviewPanel, PreviewsKeepIndentation) {
  const std::vector<std::string> source = {"- parent", "  - child item wraps", "",   "```",
                                           "if x:",    "    return 1",         "```"};
  // Both boxes leave 16 columns for the text: the panel is 20 wide less its borders and one column
  // of padding on each side, and the writing box is 18 wide less its borders. So "child item
  // wraps" breaks at the same place in both.
  const Lines rows = {"• parent", "    • child item", "wraps", "", "if x:", "    return 1"};
  // The rows inside the box, from the column where the text starts, without trailing blanks.
  const auto inner = [&](const Buffer& buf, std::uint16_t x) {
    Lines out;
    for (std::uint16_t y = 1; y <= rows.size(); ++y) {
      std::string row;
      // Stops before the column of the right border.
      for (std::uint16_t col = x; col + 1 < buf.area().width; ++col) row += buf.cell(col, y).symbol;
      // A row of only blanks gives npos + 1, which wraps to 0, so the row becomes empty.
      out.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
    }
    return out;
  };
  std::string markdown;
  for (const std::string& line : source) markdown += line + "\n";
  StyledText text = gant::tui::md_view::render_markdown(markdown);
  Buffer panel({0, 0, 20, 9});
  // The panel's text begins at column 2, after the border and the padding; the writing box has no
  // padding, so its text begins at column 1.
  draw_preview(panel, panel.area(), {.state = PreviewState::Markdown}, text);
  EXPECT_EQ(inner(panel, 2), rows);

  Buffer writing({0, 0, 18, 9});
  draw_markdown_preview(writing, writing.area(), "Preview", gant::tui::TextEditor(source), 0);
  EXPECT_EQ(inner(writing, 1), rows);
}

TEST(PreviewPanel, OpenTodoPlannedForToday) {
  // The day runs from start to start + 86,399 with both ends included, so end + 1 is the first
  // value outside it.
  const std::int64_t start = 1'000'000;
  const std::int64_t end = start + 86'399;
  const auto todo = [](std::string type, std::string status, std::optional<std::int64_t> start_time,
                       std::optional<std::int64_t> due_time, std::int64_t created) {
    BoardListRow item;
    item.type_name = std::move(type);
    item.status = std::move(status);
    item.start_time = start_time;
    item.due_time = due_time;
    item.created_at = created;
    return item;
  };
  struct Case {
    BoardListRow item;
    bool open_today;
  };
  const std::vector<Case> cases = {
      {todo("Todo", "Todo", start + 8 * 3600, std::nullopt, 0), true},
      {todo("Todo", "Doing", std::nullopt, end, 0), true},
      {todo("Todo", "Todo", std::nullopt, std::nullopt, start),
       true},  // created today, nothing planned
      {todo("Todo", "Done", start + 10, std::nullopt, 0), false},
      {todo("Todo", "Todo", end + 1, start, start), false},  // the start time decides
      {todo("Todo", "Todo", start - 1, std::nullopt, start), false},
      {todo("待办", "Todo", start + 10, std::nullopt, 0), false},  // "Todo" exactly
      {todo("Note", "Todo", start + 10, std::nullopt, 0), false},
  };
  // Each case is checked alone, as a one-item list, so no other item can make the answer true.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(has_open_todo_today(std::vector<BoardListRow>{cases[i].item}, start, end),
              cases[i].open_today)
        << i;
  }
}

}  // namespace
}  // namespace vesk::tui::ui
