#include "gant/tui/display_width.hpp"

#include <gtest/gtest.h>

TEST(DisplayWidth, CountsWideCharactersAsTwoColumns) {
  struct Case {
    std::string text;
    std::size_t width;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xE4\xBD\xA0\xE5\xA5\xBD", 4},  // two CJK characters
      {"e\xCC\x81", 1},                 // combining accent takes no column
      {"\xF0\x9F\x98\x80", 2},          // emoji
      {"a\xFF"
       "b",
       3},  // invalid byte counts one
  };
  for (const auto& c : cases) EXPECT_EQ(gant::tui::display_width(c.text), c.width) << c.text;
}
