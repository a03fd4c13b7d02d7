#include "vesk/tui/ui/markdown_preview.hpp"

#include <gtest/gtest.h>

namespace vesk::tui::ui {
namespace {

TEST(FollowCursorScroll, KeepsTheCursorRowInAWindowOfThePreviewHeight) {
  struct Case {
    std::uint16_t stored, height;
    std::size_t lines, cursor;
    std::uint16_t want;
  } cases[] = {
      {7, 0, 100, 50, 0},    // no preview: back to the top
      {0, 10, 100, 5, 0},    // inside the window
      {0, 10, 100, 10, 1},   // one below: the window moves one row
      {0, 10, 100, 45, 36},  // far below: cursor on the window's last row
      {30, 10, 100, 12, 12}, // above: cursor on the window's first row
      {30, 10, 100, 35, 30}, // inside: stays
      {95, 10, 100, 99, 90}, // the window never runs past the last line
      {4, 10, 3, 1, 0},      // shorter than the preview: h = total, forced to 0
      {4, 10, 0, 0, 0},      // no lines counts as one
      {2, 1, 5, 2, 2},       // height 1: the cursor's own row
  };
  for (const auto& c : cases)
    EXPECT_EQ(follow_cursor_scroll(c.stored, c.height, c.lines, c.cursor), c.want)
        << c.stored << " " << c.height << " " << c.lines << " " << c.cursor;
}

}  // namespace
}  // namespace vesk::tui::ui
