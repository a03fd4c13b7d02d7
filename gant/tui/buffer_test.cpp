#include "gant/tui/buffer.hpp"

#include <gtest/gtest.h>

namespace gant::tui {
namespace {

constexpr TermColor kPink = TermColor::rgb(0xEC, 0x48, 0x99);

TEST(Buffer, WritesGraphemesAndClipsAtTheRightEdge) {
  struct Case {
    std::string text;
    std::uint16_t max_width;
    std::string row;
    std::uint16_t end;
  } cases[] = {
      {"abc", 10, "abc  ", 3},
      {"abcdefg", 10, "abcde", 5},  // buffer edge
      {"abcdefg", 2, "ab   ", 2},   // max width
      {"\xE4\xBD\xA0\xE5\xA5\xBD", 10, "\xE4\xBD\xA0\xE5\xA5\xBD ", 4},
      {"a\xE4\xBD\xA0\xE5\xA5\xBD", 4, "a\xE4\xBD\xA0  ", 3},  // wide char at the limit is dropped
      {"e\xCC\x81x", 10, "e\xCC\x81x   ", 2},                  // combining mark stays with its base
      // A tab reaches the next stop of four columns, any other control is a blank: never written.
      {"a\tb\x1b[31mc", 10, "a   b [3", 8},
      {"a\xFF"
       "b",
       10,
       "a\xEF\xBF\xBD"
       "b  ",
       3},  // invalid byte shows U+FFFD
  };
  for (const auto& c : cases) {
    Buffer buf({0, 0, 5, 1});
    if (c.text == "a\tb\x1b[31mc") buf.resize({0, 0, 8, 1});
    EXPECT_EQ(buf.set_string(0, 0, c.text, {}, c.max_width), c.end) << c.text;
    EXPECT_EQ(buf.row_text(0), c.row) << c.text;
  }
}

// Tab stops count from where the line starts, across its spans; words around a control
// character stay apart.
TEST(Buffer, ControlCharactersKeepWordsApart) {
  Buffer buf({0, 0, 12, 1});
  const StyledLine line{{{"ab"},
                         {"\tc"},
                         {"\r\nd\xC2\x85"
                          "e"}}};
  EXPECT_EQ(buf.set_line(2, 0, line, 10), 12);
  EXPECT_EQ(buf.row_text(0), "  ab  c  d e");
  EXPECT_EQ(with_controls_as_spaces("ab\tc\x01\td", 1), "ab c   d");
  EXPECT_EQ(with_controls_as_spaces("\xE4\xBD\xA0\tx", 0), "\xE4\xBD\xA0  x");
}

TEST(Buffer, StyleIsAPatch) {
  Buffer buf({0, 0, 3, 1});
  buf.set_style({0, 0, 3, 1},
                {.bg = TermColor{TermColor::Blue}, .add_modifier = TextModifier::Bold});
  buf.set_string(0, 0, "ab", {.fg = kPink, .sub_modifier = TextModifier::Bold}, 3);
  EXPECT_EQ(buf.cell(0, 0).fg, kPink);
  EXPECT_EQ(buf.cell(0, 0).bg, TermColor{TermColor::Blue});  // unset background kept
  EXPECT_TRUE(buf.cell(0, 0).modifier.empty());
  EXPECT_EQ(buf.cell(2, 0).modifier, TextModifiers(TextModifier::Bold));
  EXPECT_EQ(buf.cell(2, 0).fg, TermColor{});  // Reset: the terminal default
}

TEST(Buffer, WritingOverHalfAWideCharacterBlanksTheOtherHalf) {
  Buffer buf({0, 0, 6, 1});
  buf.set_string(0, 0, "\xE4\xBD\xA0\xE5\xA5\xBD", {.fg = kPink}, 6);  // cells 0-1 and 2-3
  buf.set_string(1, 0, "x", {}, 1);                                    // right half of the first
  EXPECT_EQ(buf.row_text(0), " x\xE5\xA5\xBD  ");
  EXPECT_EQ(buf.cell(0, 0).fg, kPink);  // the blanked half keeps its style
  buf.set_string(2, 0, "y", {}, 1);     // left half of the second
  EXPECT_EQ(buf.row_text(0), " xy   ");
  buf.set_string(4, 0, "\xE4\xBD\xA0", {}, 2);
  buf.reset_area({5, 0, 1, 1});  // clearing the covered half blanks the owner
  EXPECT_EQ(buf.row_text(0), " xy   ");
}

TEST(Buffer, DiffWritesOnlyChangedCellsAndNeverCoveredHalves) {
  Buffer before({0, 0, 6, 2});
  before.set_string(0, 0, "ab\xE4\xBD\xA0", {}, 6);
  Buffer after = before;
  EXPECT_TRUE(after.diff(before).empty());

  after.set_string(1, 1, "z", {.fg = kPink}, 1);
  after.set_string(0, 0, "\xE5\xA5\xBD", {}, 2);  // wide over "ab"
  after.set_string(2, 0, "c", {}, 1);             // narrow over the old wide character
  const auto updates = after.diff(before);
  std::vector<std::tuple<int, int, std::string>> got;
  for (const auto& u : updates) got.emplace_back(u.x, u.y, u.cell->symbol);
  const std::vector<std::tuple<int, int, std::string>> want = {
      {0, 0, "\xE5\xA5\xBD"}, {2, 0, "c"}, {3, 0, " "}, {1, 1, "z"}};
  EXPECT_EQ(got, want);

  Buffer resized({0, 0, 2, 1});
  EXPECT_EQ(resized.diff(before).size(), 2U);  // another size: everything
}

TEST(Buffer, WritesOutsideTheAreaDoNothing) {
  Buffer buf({2, 3, 4, 2});
  EXPECT_EQ(buf.set_string(0, 3, "abc", {}, 10), 0);
  EXPECT_EQ(buf.set_string(2, 5, "abc", {}, 10), 2);
  buf.set_style({0, 0, 100, 100}, {.fg = kPink});
  buf.reset_area({5, 4, 10, 10});
  EXPECT_EQ(buf.text_lines(), (std::vector<std::string>{"    ", "    "}));
  EXPECT_EQ(buf.cell(5, 3).fg, kPink);
  EXPECT_EQ(buf.cell(5, 4).fg, TermColor{});

  Buffer empty;
  EXPECT_EQ(empty.set_string(0, 0, "abc", {}, 3), 0);
  EXPECT_TRUE(empty.diff(Buffer{}).empty());
}

TEST(Buffer, SetLineStopsAtTheFirstGraphemeThatDoesNotFit) {
  Buffer buf({0, 0, 4, 1});
  StyledLine line{.spans = {{"ab", {}}, {"\xE4\xBD\xA0", {}}, {"c", {}}}, .style = {.fg = kPink}};
  EXPECT_EQ(buf.set_line(1, 0, line, 3), 3);
  EXPECT_EQ(buf.row_text(0), " ab ");
  EXPECT_EQ(buf.cell(1, 0).fg, kPink);
}

}  // namespace
}  // namespace gant::tui
