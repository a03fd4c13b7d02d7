/*
 * Checks the header, and also the tab bar and the status message, on small buffers by comparing
 * row text and style runs. The header cases cover the unfocused placeholder, lines joined into
 * one, the focused editor with its cursor, and a one-column width. The tab bar case checks that it
 * overwrites an earlier background. The status message case checks that it is cut at its area's
 * edge.
 */
#include "vesk/tui/ui/header.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gant/tui/tui_test_support.hpp"
#include "vesk/tui/ui/status_bar.hpp"
#include "vesk/tui/ui/tab_bar.hpp"

namespace vesk::tui::ui {
namespace {

using gant::tui::Buffer;
using gant::tui::TermColor;
using gant::tui::TextEditor;

// "─" is more than one byte, so the rule is built by appending.
std::string rule(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += "─";
  return out;
}

TEST(DrawHeader, PlaceholderBetweenTwoRules) {
  Buffer buf({0, 0, 30, 3});
  draw_header(buf, buf.area(), TextEditor(), false);
  EXPECT_EQ(buf.text_lines(),
            (std::vector<std::string>{rule(30), "/  Quick add todo... (press / ", rule(30)}));
  EXPECT_EQ(style_runs(buf, 0, 0, 1), "─{fg=Rgb(99,179,237)}");
  EXPECT_EQ(style_runs(buf, 2, 29, 30), "─{fg=Rgb(236,72,153)}");
  // The prefix column after "/ " is unstyled, and the text that follows carries the paragraph's
  // secondary colour.
  EXPECT_EQ(style_runs(buf, 1, 0, 5), "/ {fg=Rgb(107,114,128)}| {}|Qu{fg=Rgb(107,114,128)}");
}

TEST(DrawHeader, UnfocusedLineJoinsTheEditorsLines) {
  Buffer buf({0, 0, 30, 3});
  draw_header(buf, buf.area(), TextEditor({"  buy", "milk  "}), false);
  EXPECT_EQ(buf.row_text(1), "/  buy milk                   ");
}

TEST(DrawHeader, FocusedLineShowsTheEditorWithItsCursor) {
  Buffer buf({0, 0, 20, 3});
  const TextEditor editor({"milk"});
  draw_header(buf, buf.area(), editor, true);
  EXPECT_EQ(buf.row_text(1), "›  milk             ");
  // The cursor sits on the first character, in black on the accent, and the rest is white.
  EXPECT_EQ(style_runs(buf, 1, 0, 8),
            "› {fg=Rgb(236,72,153) +BOLD}| {}|m{fg=Black bg=Rgb(236,72,153)}|ilk {fg=White}");
}

TEST(DrawHeader, NarrowHeaderStillDrawsOneRuleCell) {
  Buffer buf({0, 0, 1, 3});
  draw_header(buf, buf.area(), TextEditor(), false);
  EXPECT_EQ(style_runs(buf, 0), "─{fg=Rgb(99,179,237)}");
}

TEST(DrawTabBar, ClearsItsRowsToTheDefaultBackground) {
  Buffer buf({0, 0, 20, 2});
  // The buffer is filled with another background first, so the check below proves the tab bar
  // clears its rows.
  buf.set_style(buf.area(), {.bg = TermColor::rgb(1, 2, 3)});
  const std::vector<TabTitle> titles = {{"▢", "待办", 2}, {"◇", "思考", 0}, {"▣", "笔记", 0}};
  draw_tab_bar(buf, buf.area(), titles, 0, true);
  EXPECT_EQ(buf.text_lines(),
            (std::vector<std::string>{"▢ 待办2  ◇ 思考›    ", std::string(20, ' ')}));
  EXPECT_EQ(style_runs(buf, 0),
            "▢ 待办2 {fg=Black bg=Rgb(236,72,153) +BOLD}| {}|◇ 思考{fg=Rgb(107,114,128) "
            "bg=Rgb(17,27,48)}|"
            "›{fg=Rgb(75,85,99)}|    {}");
  EXPECT_EQ(style_runs(buf, 1), std::string(20, ' ') + "{}");
}

TEST(DrawStatusMessage, CutAtTheRowsEnd) {
  Buffer buf({0, 0, 12, 1});
  // The message area is 8 columns from column 2, so "✓ Added:" fits and the rest is cut. The cells
  // outside the area stay unstyled.
  draw_status_message(buf, {2, 0, 8, 1}, "✓ Added: milk and bread");
  EXPECT_EQ(buf.row_text(0), "  ✓ Added:  ");
  EXPECT_EQ(style_runs(buf, 0), "  {}|✓ Added:{fg=Rgb(107,114,128)}|  {}");
}

}  // namespace
}  // namespace vesk::tui::ui
