#include "gant/tui/optimal_wrap.hpp"

#include <gtest/gtest.h>

namespace gant::tui {
namespace {

using Rows = std::vector<std::string>;

TEST(OptimalWrap, ChoosesTheCheapestBreaks) {
  struct Case {
    const char* what;
    std::string line;
    std::size_t width;
    Rows want;
  } cases[] = {
      {"break drops the space", "abcd efgh", 4, {"abcd", "efgh"}},
      {"balances rows where greedy would not", "aaa bb cc ddddd", 6, {"aaa", "bb cc", "ddddd"}},
      {"fits whole", "one two", 20, {"one two"}},
      {"trailing spaces dropped", "ab   ", 10, {"ab"}},
      {"only spaces", "    ", 2, {""}},
      {"leading spaces kept", "  ab cd", 10, {"  ab cd"}},
      {"long word cut", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"long word after a short one", "a bcdefgh", 4, {"a", "bcde", "fgh"}},
      {"after a hyphen", "well-known fact", 6, {"well-", "known", "fact"}},
      {"hyphen between spaces is a word", "a - b", 3, {"a -", "b"}},
      {"between wide characters",
       "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C",
       4,
       {"\xE4\xBD\xA0\xE5\xA5\xBD", "\xE4\xB8\x96\xE7\x95\x8C"}},
      {"not before wide punctuation",
       "\xE4\xBD\xA0\xE5\xA5\xBD\xE3\x80\x82\xE4\xB8\x96\xE7\x95\x8C",
       4,
       {"\xE4\xBD\xA0", "\xE5\xA5\xBD\xE3\x80\x82", "\xE4\xB8\x96\xE7\x95\x8C"}},
      {"wide character wider than the width",
       "\xE4\xBD\xA0"
       "a",
       1,
       {"\xE4\xBD\xA0", "a"}},
      {"width 0 counts as 1", "ab", 0, {"a", "b"}},
      {"empty line", "", 5, {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(wrap_optimal_fit(c.line, c.width), c.want) << c.what;
}

TEST(OptimalWrap, NoRowIsWiderThanTheWidth) {
  // A long last row is cheap and an overflow by one column would save a wide gap, yet rows stay
  // within the width.
  const std::string line = std::string(52, 'a') + " " + std::string(48, 'b');
  for (const std::string& row : wrap_optimal_fit(line, 100)) EXPECT_LE(row.size(), 100U);
  const std::string prose =
      "The quick brown fox jumps over the lazy dog while the cat watches from a distance, "
      "unimpressed.";
  for (std::size_t width = 1; width < 40; ++width)
    for (const std::string& row : wrap_optimal_fit(prose, width))
      EXPECT_LE(row.size(), width) << width;
}

TEST(OptimalWrap, MapsTheCursorIntoRows) {
  struct Case {
    Rows rows;
    std::size_t col, width;
    WrappedPosition want;
  } cases[] = {
      {{"abcd", "efgh"}, 4, 4, {0, 4}},  // before the dropped space: end of the first row
      {{"abcd", "efgh"}, 5, 4, {1, 1}},  // after it: one place right, the space is not counted
      {{"abcd", "efgh"}, 0, 4, {0, 0}},
      {{"abcd", "efgh"}, 9, 4, {1, 4}},  // past every character
      {{"ab"}, 5, 10, {0, 2}},           // after trailing spaces: end of the last row
      {{"\xE4\xBD\xA0\xE5\xA5\xBD", "x"}, 2, 4, {0, 2}},  // characters, not bytes
      {{"abcdef"}, 6, 4, {0, 4}},                         // never past the width
  };
  for (const auto& c : cases) EXPECT_EQ(wrapped_position(c.rows, c.col, c.width), c.want) << c.col;
}

}  // namespace
}  // namespace gant::tui
