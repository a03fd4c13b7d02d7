/*
 * Splits a rectangle into segments along one axis, working in hundredths of a cell so that
 * percentages stay exact until the final placement. split first records what each constraint asks
 * for. It then either trims the asks with give_way and proportional scaling, in a fixed order of
 * kinds, or hands the spare space to the Min segments. Last, it places each segment at its running
 * sum rounded to a whole cell. centered_rect builds a popup from two such splits, one per axis.
 */
#include "gant/tui/layout.hpp"

#include <algorithm>
#include <array>

namespace gant::tui {

namespace {

// Takes up to `excess` from the asks of segments of `kind`, the last segment first.
void give_way(std::vector<std::int64_t>& ask, std::span<const Constraint> cs, Constraint::Kind kind,
              std::int64_t& excess) {
  // Counts down from the last index (i-- > 0 keeps the unsigned index from wrapping) and stops as
  // soon as the excess is used up, so earlier segments of the kind keep their asks.
  for (std::size_t i = cs.size(); i-- > 0 && excess > 0;) {
    if (cs[i].kind != kind) continue;
    const std::int64_t take = std::min(ask[i], excess);
    ask[i] -= take;
    excess -= take;
  }
}

}  // namespace

std::vector<Rect> split(const Rect& area, Direction direction, std::span<const Constraint> cs,
                        std::uint16_t spacing) {
  const std::size_t n = cs.size();
  std::vector<Rect> out;
  if (n == 0) return out;
  const bool horizontal = direction == Direction::Horizontal;
  const std::int64_t size = horizontal ? area.width : area.height;
  // Computed in 64 bits so that spacing × (n − 1) cannot overflow the 16-bit inputs.
  const std::int64_t gaps = std::int64_t{spacing} * static_cast<std::int64_t>(n - 1);
  const std::int64_t space = std::max<std::int64_t>(size - gaps, 0);

  // Asks in hundredths of a cell, so percentages stay exact.
  std::vector<std::int64_t> ask(n);
  std::int64_t total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t v = cs[i].value;
    ask[i] =
        cs[i].kind == Constraint::Percentage ? space * std::min<std::int64_t>(v, 100) : v * 100;
    total += ask[i];
  }
  const std::int64_t capacity = space * 100;
  if (total > capacity) {
    std::int64_t excess = total - capacity;
    give_way(ask, cs, Constraint::Max, excess);
    if (excess > 0) {
      std::int64_t percent_total = 0;
      for (std::size_t i = 0; i < n; ++i)
        if (cs[i].kind == Constraint::Percentage) percent_total += ask[i];
      if (percent_total > 0) {
        // Percentages shrink together by keep / percent_total, rounded down. With 100 cells and
        // asks 5200, 100 and 4800, the excess is 100, keep is 9900, and the percentages become
        // 5148 and 4752.
        const std::int64_t keep = std::max<std::int64_t>(percent_total - excess, 0);
        for (std::size_t i = 0; i < n; ++i)
          if (cs[i].kind == Constraint::Percentage) ask[i] = ask[i] * keep / percent_total;
        // Whatever the percentages could not absorb, down to all of them at zero, passes on to the
        // Min and then the Length segments.
        excess = std::max<std::int64_t>(excess - percent_total, 0);
      }
    }
    give_way(ask, cs, Constraint::Min, excess);
    give_way(ask, cs, Constraint::Length, excess);
  } else {
    const auto mins = static_cast<std::int64_t>(std::count_if(
        cs.begin(), cs.end(), [](const Constraint& c) { return c.kind == Constraint::Min; }));
    if (mins > 0) {
      const std::int64_t leftover = capacity - total;
      // The remainder is in hundredths, and each earlier Min segment takes one more. With 11 cells
      // and min(1), length(2), min(1), the leftover 700 splits into 350 each, giving asks of 450,
      // 200 and 450.
      std::int64_t remainder = leftover % mins;
      for (std::size_t i = 0; i < n; ++i) {
        if (cs[i].kind != Constraint::Min) continue;
        ask[i] += leftover / mins + (remainder > 0 ? 1 : 0);
        if (remainder > 0) --remainder;
      }
    }
  }

  const std::int64_t origin = horizontal ? area.x : area.y;
  const std::int64_t far = origin + size;
  std::int64_t running = 0;
  std::int64_t start_cell = 0;
  for (std::size_t i = 0; i < n; ++i) {
    running += ask[i];
    // Rounds the running total to the nearest cell, halves up. The example above gives boundaries
    // 5, 7 and 11, so the sizes are 5, 2 and 4.
    const std::int64_t end_cell = (running + 50) / 100;
    const std::int64_t pos =
        std::min(origin + start_cell + std::int64_t{spacing} * static_cast<std::int64_t>(i), far);
    // Keeps the length non-negative and within the far edge, so the segments of a cramped split
    // collapse to zero instead of overflowing.
    const std::int64_t len = std::clamp<std::int64_t>(end_cell - start_cell, 0, far - pos);
    const auto p = static_cast<std::uint16_t>(pos);
    const auto l = static_cast<std::uint16_t>(len);
    out.push_back(horizontal ? Rect{p, area.y, l, area.height} : Rect{area.x, p, area.width, l});
    start_cell = end_cell;
  }
  return out;
}

Rect centered_rect(std::uint16_t percent_x, std::uint16_t percent_y, const Rect& area) {
  // Side shares round down, so the three shares may total 99. For 75 the shares are 12, 75 and 12.
  const auto thirds = [](std::uint16_t percent) {
    const auto p = std::min<std::uint16_t>(percent, 100);
    const auto side = static_cast<std::uint16_t>((100 - p) / 2);
    return std::array{Constraint::percentage(side), Constraint::percentage(p),
                      Constraint::percentage(side)};
  };
  // Index 1 is the middle of the three segments, first the row and then the column within it.
  const Rect row = split(area, Direction::Vertical, thirds(percent_y))[1];
  return split(row, Direction::Horizontal, thirds(percent_x))[1];
}

}  // namespace gant::tui
