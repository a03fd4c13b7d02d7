/*
 * Lays one style over another and writes styles as short text. patch merges field by field: a
 * colour present in the upper style replaces the lower one, and the flag sets are combined so that
 * the upper style's adds and subs win. debug_string builds its parts through color_string and
 * modifiers_string, which use the name tables below.
 */
#include "gant/tui/text_style.hpp"

#include <array>
#include <string_view>

#include <fmt/core.h>

namespace gant::tui {

TextStyle TextStyle::patch(const TextStyle& over) const {
  TextStyle out;
  out.fg = over.fg ? over.fg : fg;
  out.bg = over.bg ? over.bg : bg;
  out.underline_color = over.underline_color ? over.underline_color : underline_color;
  // Example: under adds Bold|Dim and over subs Bold, so add becomes Dim and sub becomes Bold; an
  // add in over likewise drops the same flag from our sub on the next line.
  out.add_modifier = over.add_modifier | (add_modifier - over.sub_modifier);
  out.sub_modifier = over.sub_modifier | (sub_modifier - over.add_modifier);
  return out;
}

namespace {

constexpr std::array<std::string_view, 17> kColorNames = {
    "Reset",       "Black",     "Red",          "Green",     "Yellow",   "Blue",
    "Magenta",     "Cyan",      "Gray",         "DarkGray",  "LightRed", "LightGreen",
    "LightYellow", "LightBlue", "LightMagenta", "LightCyan", "White",
};

constexpr std::array<std::string_view, 9> kModifierNames = {
    "BOLD",        "DIM",      "ITALIC", "UNDERLINED",  "SLOW_BLINK",
    "RAPID_BLINK", "REVERSED", "HIDDEN", "CROSSED_OUT",
};

std::string color_string(const TermColor& c) {
  if (c.kind == TermColor::Rgb) return fmt::format("Rgb({},{},{})", c.r, c.g, c.b);
  if (c.kind == TermColor::Indexed) return fmt::format("Indexed({})", c.index);
  // Any other kind indexes kColorNames directly, so the named kinds have to be numbered 0 to 16 in
  // the table's order.
  return std::string(kColorNames[c.kind]);
}

std::string modifiers_string(TextModifiers m) {
  std::string out;
  for (std::size_t i = 0; i < kModifierNames.size(); ++i) {
    // Bit i is named by kModifierNames[i], matching TextModifier's values 1, 2, 4 up to 256; bits
    // above these nine are not printed.
    if ((m.bits & (1U << i)) == 0) continue;
    if (!out.empty()) out += '|';
    out += kModifierNames[i];
  }
  return out;
}

}  // namespace

std::string debug_string(const TextStyle& style) {
  std::string out;
  const auto add = [&out](std::string part) {
    if (!out.empty()) out += ' ';
    out += part;
  };
  if (style.fg) add("fg=" + color_string(*style.fg));
  if (style.bg) add("bg=" + color_string(*style.bg));
  if (style.underline_color) add("ul=" + color_string(*style.underline_color));
  if (!style.add_modifier.empty()) add("+" + modifiers_string(style.add_modifier));
  if (!style.sub_modifier.empty()) add("-" + modifiers_string(style.sub_modifier));
  return out;
}

}  // namespace gant::tui
