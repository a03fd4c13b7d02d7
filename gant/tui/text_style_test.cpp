/*
 * Checks TextStyle::patch against a table of lower and upper styles, covering colour precedence
 * and how the add and sub flag sets combine. It also checks the exact text debug_string writes for
 * an empty style and for a style with every field set.
 */
#include "gant/tui/text_style.hpp"

#include <gtest/gtest.h>

namespace gant::tui {
namespace {

TEST(TextStyle, PatchLaysColoursAndFlagsOver) {
  const TermColor red{TermColor::Red};
  const TermColor blue{TermColor::Blue};
  const TermColor rgb = TermColor::rgb(1, 2, 3);
  struct Case {
    const char* name;
    TextStyle under;
    TextStyle over;
    TextStyle expected;
  } cases[] = {
      {"colour of the patch wins", {.fg = red}, {.fg = blue}, {.fg = blue}},
      {"absent colour keeps the one beneath",
       {.fg = red, .bg = rgb},
       {.underline_color = blue},
       {.fg = red, .bg = rgb, .underline_color = blue}},
      {"flags add up",
       {.add_modifier = TextModifier::Bold},
       {.add_modifier = TextModifier::Italic},
       {.add_modifier = TextModifier::Bold | TextModifier::Italic}},
      {"sub of the patch switches a flag off",
       {.add_modifier = TextModifier::Bold | TextModifier::Dim},
       {.sub_modifier = TextModifier::Bold},
       {.add_modifier = TextModifier::Dim, .sub_modifier = TextModifier::Bold}},
      {"add of the patch cancels a sub beneath",
       {.sub_modifier = TextModifier::Bold | TextModifier::Italic},
       {.add_modifier = TextModifier::Bold},
       {.add_modifier = TextModifier::Bold, .sub_modifier = TextModifier::Italic}},
  };
  // patch is called on the lower style with the upper one laid over it.
  for (const Case& c : cases) EXPECT_EQ(c.under.patch(c.over), c.expected) << c.name;
}

TEST(TextStyle, DebugString) {
  EXPECT_EQ(debug_string({}), "");
  // Parts come in a fixed order, fg, bg, ul, added flags and then removed flags, with the flags
  // listed in bit order and joined by '|'.
  EXPECT_EQ(debug_string({.fg = TermColor{TermColor::LightBlue},
                          .bg = TermColor::rgb(43, 48, 59),
                          .underline_color = TermColor::indexed(7),
                          .add_modifier = TextModifier::Bold | TextModifier::CrossedOut,
                          .sub_modifier = TextModifier::Dim}),
            "fg=LightBlue bg=Rgb(43,48,59) ul=Indexed(7) +BOLD|CROSSED_OUT -DIM");
}

}  // namespace
}  // namespace gant::tui
