/*
 * Table-driven checks of `frame_layout` on tall, borderline and tiny screens, and of how
 * `main_layout` divides the width among list, gap and preview. Each expected rectangle follows
 * from the margins and the row constraints.
 */
#include "vesk/tui/ui/frame_layout.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vesk::tui::ui {
namespace {

using gant::tui::Rect;

TEST(FrameLayout, TallAndShortScreens) {
  struct Case {
    Rect area;
    Rect header, tabs, main;
    std::optional<Rect> dashboard;
    Rect status, message;
  };
  // At 120x40 the inner area starts at (2,1) and is 116x38, so main gets 38 - 3 - 1 - 5 - 1 = 28
  // rows, the status bar sits at row 38 and the message at row 39. At 80x24 the inner area has 22
  // rows and main gets 12.
  const std::vector<Case> cases = {
      {{0, 0, 120, 40},
       {2, 1, 116, 3},
       {2, 4, 116, 1},
       {2, 5, 116, 28},
       Rect{2, 33, 116, 5},
       {2, 38, 116, 1},
       {2, 39, 116, 1}},
      {{0, 0, 80, 24},
       {2, 1, 76, 3},
       {2, 4, 76, 1},
       {2, 5, 76, 12},
       Rect{2, 17, 76, 5},
       {2, 22, 76, 1},
       {2, 23, 76, 1}},
      // Inner height 20: the dashboard still fits.
      {{0, 0, 60, 22},
       {2, 1, 56, 3},
       {2, 4, 56, 1},
       {2, 5, 56, 10},
       Rect{2, 15, 56, 5},
       {2, 20, 56, 1},
       {2, 21, 56, 1}},
      // Inner height 19: a two-row tab bar and no dashboard.
      {{0, 0, 60, 21},
       {2, 1, 56, 3},
       {2, 4, 56, 2},
       {2, 6, 56, 13},
       std::nullopt,
       {2, 19, 56, 1},
       {2, 20, 56, 1}},
  };
  for (const Case& c : cases) {
    const FrameLayout layout = frame_layout(c.area);
    EXPECT_EQ(layout.header, c.header) << c.area.width << "x" << c.area.height;
    EXPECT_EQ(layout.tabs, c.tabs) << c.area.width << "x" << c.area.height;
    EXPECT_EQ(layout.main, c.main) << c.area.width << "x" << c.area.height;
    EXPECT_EQ(layout.dashboard, c.dashboard) << c.area.width << "x" << c.area.height;
    EXPECT_EQ(layout.status, c.status) << c.area.width << "x" << c.area.height;
    EXPECT_EQ(layout.message, c.message) << c.area.width << "x" << c.area.height;
  }
}

TEST(FrameLayout, TinyScreensHaveNoInnerArea) {
  // Each area has fewer than 4 columns or fewer than 2 rows, except 4x30, whose margins leave zero
  // inner columns.
  for (const Rect area :
       {Rect{0, 0, 4, 30}, Rect{0, 0, 3, 3}, Rect{0, 0, 80, 1}, Rect{0, 0, 0, 0}}) {
    const FrameLayout layout = frame_layout(area);
    for (const Rect& part :
         {layout.header, layout.tabs, layout.main, layout.status, layout.message}) {
      EXPECT_TRUE(part.is_empty()) << area.width << "x" << area.height;
    }
    EXPECT_TRUE(layout.dashboard.value_or(Rect{}).is_empty());
  }
  // 5x3 leaves one cell inside; the short layout squeezes into it.
  const FrameLayout one = frame_layout({0, 0, 5, 3});
  EXPECT_EQ(one.header.width, 1);
  EXPECT_FALSE(one.dashboard.has_value());
}

TEST(MainLayout, ListGapAndPreviewShareTheWidth) {
  const Rect main{2, 5, 116, 28};
  const MainLayout alone = main_layout(main, false);
  EXPECT_EQ(alone.list, main);
  EXPECT_FALSE(alone.gap.has_value());
  EXPECT_FALSE(alone.preview.has_value());
  const MainLayout both = main_layout(main, true);
  // The list and the preview together fill main to its right edge: 60 + 1 + 55 = 116 columns.
  EXPECT_EQ(both.list, (Rect{2, 5, 60, 28}));
  EXPECT_EQ(both.gap, (Rect{62, 5, 1, 28}));
  EXPECT_EQ(both.preview, (Rect{63, 5, 55, 28}));
}

}  // namespace
}  // namespace vesk::tui::ui
