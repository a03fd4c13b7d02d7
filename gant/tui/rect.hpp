#pragma once

#include <algorithm>
#include <cstdint>

namespace gant::tui {

// Space around the inside of a rectangle, in cells.
struct Margin {
  std::uint16_t left = 0, right = 0, top = 0, bottom = 0;

  static constexpr Margin uniform(std::uint16_t n) { return {n, n, n, n}; }
  static constexpr Margin symmetric(std::uint16_t horizontal, std::uint16_t vertical) {
    return {horizontal, horizontal, vertical, vertical};
  }

  friend bool operator==(const Margin&, const Margin&) = default;
};

// A rectangle of terminal cells; (x, y) is its top-left cell. Edges saturate at 65535, so
// right() and bottom() never wrap around.
struct Rect {
  std::uint16_t x = 0, y = 0, width = 0, height = 0;

  constexpr std::uint16_t left() const { return x; }
  constexpr std::uint16_t top() const { return y; }
  // One past the last column / row.
  constexpr std::uint16_t right() const {
    return static_cast<std::uint16_t>(std::min<int>(x + width, 0xFFFF));
  }
  constexpr std::uint16_t bottom() const {
    return static_cast<std::uint16_t>(std::min<int>(y + height, 0xFFFF));
  }
  constexpr bool is_empty() const { return width == 0 || height == 0; }
  constexpr std::uint32_t area() const { return std::uint32_t{width} * height; }
  constexpr bool contains(std::uint16_t cx, std::uint16_t cy) const {
    return cx >= x && cx < right() && cy >= y && cy < bottom();
  }

  // The common part; an empty rectangle at the nearer corner when they do not overlap.
  constexpr Rect intersection(const Rect& o) const {
    const int l = std::max(x, o.x), t = std::max(y, o.y);
    const int r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    return {static_cast<std::uint16_t>(l), static_cast<std::uint16_t>(t),
            static_cast<std::uint16_t>(std::max(r - l, 0)),
            static_cast<std::uint16_t>(std::max(b - t, 0))};
  }

  // Shrunk by the margin on each side; a margin wider or taller than the rectangle leaves width
  // or height 0 (the position still moves by the leading margin, clamped to the far edge).
  constexpr Rect inner(const Margin& m) const {
    const int w = std::max(int{width} - m.left - m.right, 0);
    const int h = std::max(int{height} - m.top - m.bottom, 0);
    return {static_cast<std::uint16_t>(std::min<int>(x + m.left, right())),
            static_cast<std::uint16_t>(std::min<int>(y + m.top, bottom())),
            static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)};
  }

  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace gant::tui
