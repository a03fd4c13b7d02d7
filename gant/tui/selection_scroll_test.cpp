/*
 * Table-driven checks of selection_scroll, each case with an offset, a selection, a row count, the
 * visible rows and the offset wanted.
 */
#include "gant/tui/selection_scroll.hpp"

#include <gtest/gtest.h>

namespace gant::tui {
namespace {

TEST(SelectionScroll, MovesTheViewAsLittleAsPossible) {
  struct Case {
    std::size_t offset;
    std::optional<std::size_t> selected;
    // For example, {5, 9, 10, 3, 7}: row 9 lies below rows 5 to 7, so the offset becomes 9 − 3 + 1
    // = 7.
    std::size_t count, visible, want;
  } cases[] = {
      {0, {}, 10, 3, 0}, {0, 2, 10, 3, 0}, {0, 3, 10, 3, 1},  {5, 4, 10, 3, 4},
      {5, 6, 10, 3, 5},  {5, 9, 10, 3, 7}, {9, {}, 10, 3, 7}, {0, 99, 10, 3, 7},
      {4, {}, 2, 3, 0},  {3, 1, 0, 3, 0},  {4, 1, 10, 0, 4},  {12, {}, 10, 0, 9},
  };
  for (const auto& c : cases)
    EXPECT_EQ(selection_scroll(c.offset, c.selected, c.count, c.visible), c.want)
        << c.offset << " " << c.selected.value_or(999) << " " << c.count << " " << c.visible;
}

}  // namespace
}  // namespace gant::tui
