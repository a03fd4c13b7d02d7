#pragma once

#include <cstdint>

#include "gant/tui/buffer.hpp"
#include "gant/tui/rect.hpp"
#include "gant/tui/styled_line.hpp"
#include "gant/tui/text_style.hpp"

namespace gant::tui {

// Which sides of a block have a border.
struct Borders {
  enum Flag : std::uint8_t { None = 0, Top = 1, Right = 2, Bottom = 4, Left = 8, All = 15 };
  std::uint8_t bits = None;

  constexpr Borders() = default;
  constexpr Borders(Flag f) : bits(f) {}  // implicit: a flag is a set of one
  constexpr explicit Borders(std::uint8_t b) : bits(b) {}
  constexpr bool contains(Flag f) const { return (bits & f) != 0; }
  friend constexpr Borders operator|(Borders a, Borders b) {
    return Borders(static_cast<std::uint8_t>(a.bits | b.bits));
  }
  friend bool operator==(const Borders&, const Borders&) = default;
};

constexpr Borders operator|(Borders::Flag a, Borders::Flag b) { return Borders(a) | Borders(b); }

// Plain: ┌ ┐ └ ┘ │ ─. Rounded: ╭ ╮ ╰ ╯ │ ─.
enum class BorderType : std::uint8_t { Plain, Rounded };

// A box around an area. Drawing, in order: `style` is laid over the whole area (a background
// here fills it); the borders are drawn with `border_style` laid over that (a side without a
// neighbouring side runs through the corner, e.g. top and bottom alone are full-width lines);
// the title's spans are written on the top row, after the left border, clipped before the
// right border. Nothing is drawn outside the area or the buffer.
struct Block {
  Borders borders = Borders::None;
  BorderType border_type = BorderType::Plain;
  TextStyle border_style = {};
  StyledLine title = {};  // no spans: no title
  Margin padding = {};
  TextStyle style = {};

  // Where the content goes: the area less the borders, then less the padding (saturating).
  Rect inner(const Rect& area) const;
  void render(const Rect& area, Buffer& buf) const;
};

}  // namespace gant::tui
