#pragma once

#include <optional>
#include <string>

#include "gant/tui/term_color.hpp"
#include "gant/tui/text_modifier.hpp"

namespace gant::tui {

// Colours and modifiers laid over whatever is beneath: an absent colour keeps the colour beneath,
// add_modifier switches flags on and sub_modifier switches them off.
struct TextStyle {
  std::optional<TermColor> fg = {};
  std::optional<TermColor> bg = {};
  std::optional<TermColor> underline_color = {};
  TextModifiers add_modifier = {};
  TextModifiers sub_modifier = {};

  // This style with `over` laid on top: its colours win where it has them, its flags win over ours.
  TextStyle patch(const TextStyle& over) const;

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// Compact form for logs and test dumps, such as "fg=White bg=Rgb(1,2,3) +BOLD|ITALIC -DIM";
// the default style gives the empty text.
std::string debug_string(const TextStyle& style);

}  // namespace gant::tui
