#pragma once

#include <cstdint>

namespace gant::tui {

enum class TextModifier : std::uint16_t {
  Bold = 1,
  Dim = 2,
  Italic = 4,
  Underlined = 8,
  SlowBlink = 16,
  RapidBlink = 32,
  Reversed = 64,
  Hidden = 128,
  CrossedOut = 256,
};

// A set of TextModifier flags.
struct TextModifiers {
  std::uint16_t bits = 0;

  constexpr TextModifiers() = default;
  // Implicit: a flag is a set of one.
  constexpr TextModifiers(TextModifier m) : bits(static_cast<std::uint16_t>(m)) {}
  constexpr explicit TextModifiers(std::uint16_t b) : bits(b) {}

  constexpr bool empty() const { return bits == 0; }
  constexpr bool contains(TextModifier m) const {
    return (bits & static_cast<std::uint16_t>(m)) != 0;
  }

  friend constexpr TextModifiers operator|(TextModifiers a, TextModifiers b) {
    return TextModifiers(static_cast<std::uint16_t>(a.bits | b.bits));
  }
  // The flags of a that are not in b.
  friend constexpr TextModifiers operator-(TextModifiers a, TextModifiers b) {
    return TextModifiers(static_cast<std::uint16_t>(a.bits & ~b.bits));
  }
  friend bool operator==(const TextModifiers&, const TextModifiers&) = default;
};

constexpr TextModifiers operator|(TextModifier a, TextModifier b) {
  return TextModifiers(a) | TextModifiers(b);
}

}  // namespace gant::tui
