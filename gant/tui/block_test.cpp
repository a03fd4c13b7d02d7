/*
 * Checks Block drawing against text snapshots of a small buffer: the border and corner glyphs for
 * each Borders set, title clipping, how the three styles stack, what inner() returns, and clipping
 * to both the buffer and the block's area.
 */
#include "gant/tui/block.hpp"

#include <gtest/gtest.h>

namespace gant::tui {
namespace {

using Lines = std::vector<std::string>;
constexpr TermColor kPink = TermColor::rgb(0xEC, 0x48, 0x99);
constexpr TermColor kFill = TermColor::rgb(0x11, 0x1B, 0x30);

Lines draw(const Block& block, Rect area, Rect buffer = {0, 0, 7, 4}) {
  Buffer buf(buffer);
  block.render(area, buf);
  return buf.text_lines();
}

// With all borders on a 7-wide area, the title has columns 1 to 5 between the corners, so "
// Preview " keeps only its first five columns.
TEST(Block, DrawsTheBordersItIsGiven) {
  struct Case {
    const char* what;
    Block block;
    Lines want;
  } cases[] = {
      {"plain, all", {.borders = Borders::All}, {"┌─────┐", "│     │", "│     │", "└─────┘"}},
      {"rounded, all",
       {.borders = Borders::All, .border_type = BorderType::Rounded},
       {"╭─────╮", "│     │", "│     │", "╰─────╯"}},
      {"top and bottom",
       {.borders = Borders::Top | Borders::Bottom, .border_type = BorderType::Rounded},
       {"───────", "       ", "       ", "───────"}},
      {"bottom only", {.borders = Borders::Bottom}, {"       ", "       ", "       ", "───────"}},
      {"none", {}, {"       ", "       ", "       ", "       "}},
      {"title",
       {.borders = Borders::All, .title = {.spans = {{" Preview ", {}}}}},
       {"┌ Prev┐", "│     │", "│     │", "└─────┘"}},
  };
  for (const auto& c : cases) EXPECT_EQ(draw(c.block, {0, 0, 7, 4}), c.want) << c.what;
}

TEST(Block, StylesAndInnerArea) {
  const Block block{.borders = Borders::All,
                    .border_type = BorderType::Rounded,
                    .border_style = {.fg = kPink},
                    .title = {.spans = {{"T", {.add_modifier = TextModifier::Bold}}}},
                    .padding = Margin{1, 1, 0, 0},
                    .style = {.bg = kFill}};
  // The borders take one cell per side, giving {3, 4, 8, 3}; the padding then takes one more
  // column on each side and no rows, giving {4, 4, 6, 3}.
  EXPECT_EQ(block.inner({2, 3, 10, 5}), (Rect{4, 4, 6, 3}));
  // A too-small area saturates: the borders leave width 1 and height 0, and the padding moves x to
  // 2 and leaves width 0.
  EXPECT_EQ(block.inner({0, 0, 3, 1}), (Rect{2, 1, 0, 0}));
  Buffer buf({0, 0, 5, 3});
  block.render(buf.area(), buf);
  EXPECT_EQ(buf.cell(2, 1).bg, kFill);
  EXPECT_EQ(buf.cell(0, 1).fg, kPink);
  EXPECT_EQ(buf.cell(0, 1).bg, kFill);
  EXPECT_EQ(buf.cell(1, 0).fg, kPink);  // the title lies over the border style
  EXPECT_TRUE(buf.cell(1, 0).modifier.contains(TextModifier::Bold));
}

TEST(Block, ClipsToTheBufferAndStaysInsideItsArea) {
  const Block block{.borders = Borders::All};
  // An area reaching past the buffer draws only the part that lands inside it: here the top-left
  // corner and the start of two edges.
  EXPECT_EQ(draw(block, {4, 2, 6, 6}), (Lines{"       ", "       ", "    ┌──", "    │  "}));
  EXPECT_EQ(draw(block, {1, 1, 2, 2}), (Lines{"       ", " ┌┐    ", " └┘    ", "       "}));
  EXPECT_EQ(draw(block, {1, 1, 1, 1}), (Lines{"       ", " ┘     ", "       ", "       "}));
  EXPECT_EQ(draw(block, {1, 1, 0, 0}), (Lines{"       ", "       ", "       ", "       "}));
}

}  // namespace
}  // namespace gant::tui
