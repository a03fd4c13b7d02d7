#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gant/tui/rect.hpp"

namespace gant::tui {

// How much of a split one segment asks for.
struct Constraint {
  enum Kind : std::uint8_t {
    Length,      // exactly `value` cells
    Min,         // at least `value` cells; takes the space nobody else wants
    Max,         // at most `value` cells; the first to give way when space is short
    Percentage,  // `value` percent (capped at 100) of the space left after spacing
  };
  Kind kind = Length;
  std::uint16_t value = 0;

  static constexpr Constraint length(std::uint16_t n) { return {Length, n}; }
  static constexpr Constraint min(std::uint16_t n) { return {Min, n}; }
  static constexpr Constraint max(std::uint16_t n) { return {Max, n}; }
  static constexpr Constraint percentage(std::uint16_t p) { return {Percentage, p}; }

  friend bool operator==(const Constraint&, const Constraint&) = default;
};

enum class Direction : std::uint8_t { Horizontal, Vertical };

// Splits `area` along `direction` into one rectangle per constraint, in order, with `spacing`
// empty cells between neighbours. The rule, in cells of the space S = size − spacing × (n − 1)
// (0 when the spacing alone does not fit):
// 1. Each segment asks: Length, Min and Max their value, Percentage value% of S (fractional).
// 2. Too much asked: Max segments give way first (from the last, each down to 0); then the
//    Percentage segments shrink together, in proportion; then Min segments (from the last,
//    down to 0); then Length segments (from the last, down to 0).
// 3. Space left over goes to the Min segments, shared evenly (the earlier ones get the
//    remainder); with no Min segment it stays unused after the last segment.
// 4. Boundaries are the running sums rounded to the nearest cell, halves up, so only
//    fractional (Percentage) sizes round, Length, Min and Max segments keep their whole sizes,
//    and the rounding never adds up beyond S.
// Every rectangle lies inside `area` (positions clamp to its far edge); the other axis is
// the area's own.
std::vector<Rect> split(const Rect& area, Direction direction,
                        std::span<const Constraint> constraints, std::uint16_t spacing = 0);

// A popup rectangle: the middle row of a vertical split of `area` into Percentage
// (100 − percent_y) / 2, percent_y, (100 − percent_y) / 2 (integer halves), and of that row the
// middle column of the same split horizontally with percent_x.
Rect centered_rect(std::uint16_t percent_x, std::uint16_t percent_y, const Rect& area);

}  // namespace gant::tui
