#pragma once

#include <cstdint>

namespace gant::tui {

enum class KeyCode : std::uint8_t {
  Char,  // a character: KeyEvent::ch
  Enter,
  Esc,
  Tab,
  BackTab,  // the terminal's own back-tab code (CSI Z), not Tab
  Backspace,
  Delete,
  Insert,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  PageUp,
  PageDown,
  F,  // a function key: KeyEvent::function (1 to 12)
  Null,
};

// A set of modifier flags.
struct KeyModifiers {
  enum Flag : std::uint8_t { Shift = 1, Control = 2, Alt = 4 };
  std::uint8_t bits = 0;

  constexpr KeyModifiers() = default;
  constexpr KeyModifiers(Flag f) : bits(f) {}  // implicit: a flag is a set of one
  constexpr explicit KeyModifiers(std::uint8_t b) : bits(b) {}

  constexpr bool empty() const { return bits == 0; }
  constexpr bool contains(Flag f) const { return (bits & f) != 0; }
  friend constexpr KeyModifiers operator|(KeyModifiers a, KeyModifiers b) {
    return KeyModifiers(static_cast<std::uint8_t>(a.bits | b.bits));
  }
  friend bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};

constexpr KeyModifiers operator|(KeyModifiers::Flag a, KeyModifiers::Flag b) {
  return KeyModifiers(a) | KeyModifiers(b);
}

// Press, repeat or release; the key decoder reports presses only.
enum class KeyEventKind : std::uint8_t { Press, Repeat, Release };

// One key as the terminal reported it. Characters arrive as typed: "S" is Char 'S' without
// Shift; Control+s is Char 's' with Control; Alt+x is Char 'x' with Alt.
struct KeyEvent {
  KeyCode code = KeyCode::Null;
  char32_t ch = 0;            // KeyCode::Char only
  std::uint8_t function = 0;  // KeyCode::F only
  KeyModifiers modifiers = {};
  KeyEventKind kind = KeyEventKind::Press;

  static constexpr KeyEvent character(char32_t c, KeyModifiers m = {}) {
    return {KeyCode::Char, c, 0, m, KeyEventKind::Press};
  }
  static constexpr KeyEvent key(KeyCode code, KeyModifiers m = {}) {
    return {code, 0, 0, m, KeyEventKind::Press};
  }
  static constexpr KeyEvent function_key(std::uint8_t n, KeyModifiers m = {}) {
    return {KeyCode::F, 0, n, m, KeyEventKind::Press};
  }

  // Whether this is the character c (whatever the modifiers).
  constexpr bool is_char(char32_t c) const { return code == KeyCode::Char && ch == c; }

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

}  // namespace gant::tui
