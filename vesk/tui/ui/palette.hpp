#pragma once

#include "gant/tui/term_color.hpp"
#include "gant/tui/text_modifier.hpp"
#include "gant/tui/text_style.hpp"

// The colours of the screen and the small style helpers every element uses.
namespace vesk::tui::ui {

using gant::tui::TermColor;
using gant::tui::TextModifier;
using gant::tui::TextStyle;

namespace palette {
inline constexpr TermColor accent = TermColor::rgb(0xEC, 0x48, 0x99);     // focus and selection
inline constexpr TermColor secondary = TermColor::rgb(0x6B, 0x72, 0x80);  // secondary text
inline constexpr TermColor muted = TermColor::rgb(0x4B, 0x55, 0x63);      // separators, borders
inline constexpr TermColor success = TermColor::rgb(0x34, 0xD3, 0x99);    // done, online
inline constexpr TermColor progress = TermColor::rgb(0xFA, 0xCC, 0x15);   // in progress
inline constexpr TermColor warning = TermColor::rgb(0xFB, 0x92, 0x3C);
inline constexpr TermColor info = TermColor::rgb(0x22, 0xD3, 0xEE);
inline constexpr TermColor error = TermColor::rgb(0xF8, 0x71, 0x71);  // overdue, failures
inline constexpr TermColor gradient_start = TermColor::rgb(0x63, 0xB3, 0xED);
inline constexpr TermColor gradient_middle = TermColor::rgb(0xC4, 0x42, 0xFF);
inline constexpr TermColor panel = TermColor::rgb(0x11, 0x1B, 0x30);  // panel fill
// The current tab while the tab bar does not have the focus.
inline constexpr TermColor tab_unfocused = TermColor::rgb(0x3A, 0x18, 0x2C);
inline constexpr TermColor white = {.kind = TermColor::White};
inline constexpr TermColor black = {.kind = TermColor::Black};
inline constexpr TermColor reset = {.kind = TermColor::Reset};
}  // namespace palette

// The background of panels and cards: the fill when the display setting asks for it, otherwise
// the terminal's own.
constexpr TermColor panel_fill(bool panel_bg) { return panel_bg ? palette::panel : palette::reset; }

inline TextStyle fg(TermColor color) { return {.fg = color}; }
inline TextStyle fg_bold(TermColor color) {
  return {.fg = color, .add_modifier = TextModifier::Bold};
}

}  // namespace vesk::tui::ui
