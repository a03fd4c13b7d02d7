/*
 * Checks that Clear resets only the area's cells inside the buffer: {1, 1, 2, 5} runs past the
 * bottom, so only (1, 1) and (2, 1) become default cells.
 */
#include "gant/tui/clear.hpp"

#include <gtest/gtest.h>

namespace gant::tui {
namespace {

TEST(Clear, ErasesContentAndStyleInsideTheAreaOnly) {
  Buffer buf({0, 0, 4, 2});
  for (std::uint16_t y = 0; y < 2; ++y)
    buf.set_string(0, y, "abcd",
                   {.fg = TermColor{TermColor::Red}, .add_modifier = TextModifier::Bold}, 4);
  Clear{}.render({1, 1, 2, 5}, buf);
  EXPECT_EQ(buf.text_lines(), (std::vector<std::string>{"abcd", "a  d"}));
  EXPECT_EQ(buf.cell(1, 1), Cell{});
  EXPECT_EQ(buf.cell(3, 1).fg, TermColor{TermColor::Red});
}

}  // namespace
}  // namespace gant::tui
