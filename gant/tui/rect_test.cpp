/*
 * Checks that Rect's edges saturate at 65535 and that inner() and intersection() clamp sizes to
 * zero.
 */
#include "gant/tui/rect.hpp"

#include <gtest/gtest.h>

namespace gant::tui {
namespace {

TEST(Rect, EdgesAndShrinkingSaturate) {
  const Rect r{65530, 2, 10, 3};
  EXPECT_EQ(r.right(), 65535);
  // The right edge saturates at 65535, and one cell off each side gives x 65531 and width 10 − 2 =
  // 8.
  EXPECT_EQ(r.inner(Margin::uniform(1)), (Rect{65531, 3, 8, 1}));
  EXPECT_EQ((Rect{1, 1, 3, 2}).inner(Margin{.left = 2, .right = 2, .top = 1}), (Rect{3, 2, 0, 1}));
  EXPECT_EQ((Rect{1, 1, 3, 2}).inner(Margin::uniform(5)), (Rect{4, 3, 0, 0}));
  EXPECT_EQ((Rect{0, 0, 10, 10}).intersection({5, 5, 10, 10}), (Rect{5, 5, 5, 5}));
  EXPECT_TRUE((Rect{0, 0, 2, 2}).intersection({5, 5, 1, 1}).is_empty());
}

}  // namespace
}  // namespace gant::tui
