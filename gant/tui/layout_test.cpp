/*
 * Checks split against a table of constraint sets by comparing the segment widths, then checks
 * exact placement with an offset area and spacing, and finally checks centered_rect.
 */
#include "gant/tui/layout.hpp"

#include <gtest/gtest.h>

namespace gant::tui {
namespace {

using C = Constraint;

// Sizes along the split direction.
std::vector<int> sizes(std::uint16_t total, std::vector<Constraint> cs, std::uint16_t spacing = 0) {
  // Splits a one-row area at the origin horizontally, so the widths are the sizes along the split.
  std::vector<int> out;
  for (const Rect& r : split({0, 0, total, 1}, Direction::Horizontal, cs, spacing))
    out.push_back(r.width);
  return out;
}

TEST(Layout, SplitsEveryConstraintSetTheScreenUses) {
  // Each case holds the area width, the constraints, the spacing and the expected widths; `what`
  // labels a failure.
  struct Case {
    const char* what;
    std::uint16_t total;
    std::vector<Constraint> cs;
    std::uint16_t spacing;
    std::vector<int> want;
  } cases[] = {
      {"tall frame",
       20,
       {C::length(3), C::length(1), C::min(8), C::length(5), C::length(1)},
       0,
       {3, 1, 10, 5, 1}},
      {"short frame", 19, {C::length(3), C::length(2), C::min(10), C::length(1)}, 0, {3, 2, 13, 1}},
      {"short frame, cramped",
       10,
       {C::length(3), C::length(2), C::min(10), C::length(1)},
       0,
       {3, 2, 4, 1}},
      {"short frame, tiny",
       5,
       {C::length(3), C::length(2), C::min(10), C::length(1)},
       0,
       {3, 2, 0, 0}},
      {"no space", 0, {C::length(3), C::min(1)}, 0, {0, 0}},
      {"quick add", 80, {C::length(3), C::min(1)}, 0, {3, 77}},
      {"list and preview",
       100,
       {C::percentage(52), C::length(1), C::percentage(48)},
       0,
       {51, 1, 48}},
      {"list and preview, odd",
       75,
       {C::percentage(52), C::length(1), C::percentage(48)},
       0,
       {38, 1, 36}},
      {"preview hidden", 75, {C::percentage(100)}, 0, {75}},
      {"dashboard",
       100,
       {C::percentage(33), C::length(1), C::percentage(33), C::length(1), C::percentage(34)},
       0,
       {32, 1, 33, 1, 33}},
      {"halves", 101, {C::percentage(50), C::length(1), C::percentage(50)}, 0, {50, 1, 50}},
      {"pickers", 60, {C::percentage(70), C::length(2), C::percentage(30)}, 0, {41, 2, 17}},
      {"settings", 48, {C::percentage(55), C::length(1), C::percentage(45)}, 0, {26, 1, 21}},
      {"popup rows", 30, {C::length(3), C::length(7), C::min(12), C::length(2)}, 0, {3, 7, 18, 2}},
      {"writing mode", 24, {C::length(3), C::min(0)}, 0, {3, 21}},
      {"todo columns, wide",
       120,
       {C::length(3), C::max(60), C::min(20), C::length(12), C::length(12)},
       1,
       {3, 60, 29, 12, 12}},
      {"todo columns, narrow",
       80,
       {C::length(3), C::max(60), C::min(20), C::length(12), C::length(12)},
       1,
       {3, 29, 20, 12, 12}},
      {"columns, no room for max",
       50,
       {C::max(60), C::min(20), C::length(12), C::length(12)},
       1,
       {3, 20, 12, 12}},
      {"columns, cramped",
       30,
       {C::max(60), C::min(20), C::length(12), C::length(12)},
       1,
       {0, 3, 12, 12}},
      {"spacing alone too wide", 2, {C::length(1), C::length(1), C::length(1)}, 1, {0, 0, 0}},
      {"percentages under 100", 10, {C::percentage(20), C::percentage(20)}, 0, {2, 2}},
      {"percentage above 100", 10, {C::percentage(150)}, 0, {10}},
      {"two mins share", 11, {C::min(1), C::length(2), C::min(1)}, 0, {5, 2, 4}},
  };
  // For "short frame, tiny" the asks total 1600 against 500. The Min segment gives up its 1000,
  // then the last Length gives up 100, which leaves 3, 2, 0 and 0. For "dashboard", scaling by
  // 9800/10000 gives 3234, 3234 and 3332, which round to 32, 33 and 33. For "columns, cramped" the
  // space is 27, the Max segment drops to 0 and the Min segment to 3.
  for (const auto& c : cases) EXPECT_EQ(sizes(c.total, c.cs, c.spacing), c.want) << c.what;
}

TEST(Layout, PlacesSegmentsInOrderWithSpacingInsideTheArea) {
  const Rect area{5, 2, 30, 4};
  const C cs[] = {C::length(10), C::min(0), C::length(10)};
  // There are 26 free cells; the Min segment gets the 6 not taken by the two Lengths. The starting
  // positions are 5, 5 + 10 + 2 and 5 + 16 + 4.
  const auto rects = split(area, Direction::Horizontal, cs, 2);
  EXPECT_EQ(rects, (std::vector<Rect>{{5, 2, 10, 4}, {17, 2, 6, 4}, {25, 2, 10, 4}}));

  // There is one cell of space against 20 cells asked. The last Length drops to 0 and the first to
  // 1, and the positions 2 and 3 come from the spacing, clamped at the far edge of 3.
  const auto rows = split({0, 0, 4, 3}, Direction::Vertical, cs, 1);
  EXPECT_EQ(rows, (std::vector<Rect>{
                      {0, 0, 4, 1}, {0, 2, 4, 0}, {0, 3, 4, 0}}));  // Lengths give way last-first
  // With no constraints the result has no rectangles.
  EXPECT_TRUE(split(area, Direction::Vertical, {}).empty());
}

// For 60×28 in 80×24, the rows ask 8.64, 6.72 and 8.64 cells, so the row boundaries are 9 and 15.
// The columns ask 16, 48 and 16. A zero area gives a zero rectangle.
TEST(Layout, CenteredRect) {
  struct Case {
    std::uint16_t px, py;
    Rect area, want;
  } cases[] = {
      {75, 75, {0, 0, 100, 40}, {12, 5, 75, 30}}, {60, 28, {0, 0, 80, 24}, {16, 9, 48, 6}},
      {65, 30, {0, 0, 80, 24}, {14, 8, 52, 8}},   {100, 100, {3, 4, 17, 9}, {3, 4, 17, 9}},
      {60, 50, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(centered_rect(c.px, c.py, c.area), c.want) << c.px << "x" << c.py;
}

}  // namespace
}  // namespace gant::tui
