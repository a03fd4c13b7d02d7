#pragma once

#include <cstdint>

namespace gant::tui {

// A terminal colour: one of the 16 named colours (or Reset), a 24-bit colour or a palette index.
struct TermColor {
  // The numeric values are the colour codes other layers exchange.
  enum Kind : std::uint8_t {
    Reset,
    Black,
    Red,
    Green,
    Yellow,
    Blue,
    Magenta,
    Cyan,
    Gray,
    DarkGray,
    LightRed,
    LightGreen,
    LightYellow,
    LightBlue,
    LightMagenta,
    LightCyan,
    White,
    Rgb,
    Indexed,
  };

  Kind kind = Reset;
  std::uint8_t r = 0, g = 0, b = 0;  // Rgb
  std::uint8_t index = 0;            // Indexed

  static constexpr TermColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {.kind = Rgb, .r = r, .g = g, .b = b};
  }
  static constexpr TermColor indexed(std::uint8_t index) {
    return {.kind = Indexed, .index = index};
  }

  friend bool operator==(const TermColor&, const TermColor&) = default;
};

}  // namespace gant::tui
