/*
 * Checks that a List scrolls to a selection past the visible rows and highlights the whole
 * selected row over the span colours.
 */
#include "gant/tui/list.hpp"

#include <gtest/gtest.h>

namespace gant::tui {
namespace {

using Lines = std::vector<std::string>;
constexpr TermColor kPink = TermColor::rgb(0xEC, 0x48, 0x99);

TEST(List, HighlightsTheWholeSelectedRowAndScrollsToIt) {
  List list{.highlight_style = {.fg = TermColor{TermColor::Black},
                                .bg = kPink,
                                .add_modifier = TextModifier::Bold}};
  for (const char* label : {"a", "b", "c", "d"})
    list.items.push_back({.spans = {{label, {.fg = TermColor{TermColor::White}}}, {"  on", {}}}});
  SelectionState state{.selected = 3};
  Buffer buf({0, 0, 6, 2});
  list.render(buf.area(), buf, state);
  // With two rows and item 3 selected, offset 2 leaves "c" and "d" in view, so the selection is on
  // the bottom row.
  EXPECT_EQ(state.offset, 2U);
  // Each item is clipped to six columns, and the sixth column is blank.
  EXPECT_EQ(buf.text_lines(), (Lines{"c  on ", "d  on "}));
  for (std::uint16_t x = 0; x < 6; ++x) {
    EXPECT_EQ(buf.cell(x, 1).bg, kPink) << x;
    EXPECT_EQ(buf.cell(x, 1).fg, TermColor{TermColor::Black}) << x;  // over the span's colour
  }
  // The unselected row keeps its span's colour and the default background.
  EXPECT_EQ(buf.cell(0, 0).fg, TermColor{TermColor::White});
  EXPECT_EQ(buf.cell(5, 0).bg, TermColor{});

  // A default state draws no highlight on the first row.
  SelectionState none;
  Buffer plain({0, 0, 6, 2});
  list.render(plain.area(), plain, none);
  EXPECT_EQ(plain.cell(0, 0).bg, TermColor{});
}

}  // namespace
}  // namespace gant::tui
