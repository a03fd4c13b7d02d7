#pragma once

#include <string>

#include "gant/tui/term_color.hpp"
#include "gant/tui/text_modifier.hpp"
#include "gant/tui/text_style.hpp"

namespace gant::tui {

// One terminal cell. A grapheme wider than one column sits in its first cell; the cells it
// covers to the right hold the empty symbol. Colours are resolved: Reset is the terminal's
// default colour.
struct Cell {
  std::string symbol = " ";
  TermColor fg = {};
  TermColor bg = {};
  TermColor underline_color = {};
  TextModifiers modifier = {};

  // Lays `style` over the cell: its colours replace the cell's where present, its added flags
  // are switched on and its removed flags off; what the style leaves unset stays as it was.
  void set_style(const TextStyle& style) {
    if (style.fg) fg = *style.fg;
    if (style.bg) bg = *style.bg;
    if (style.underline_color) underline_color = *style.underline_color;
    modifier = (modifier | style.add_modifier) - style.sub_modifier;
  }

  // The cell's look as a style with every colour set.
  TextStyle style() const { return {fg, bg, underline_color, modifier, {}}; }

  // Symbol and look alike. Compares one-byte symbols (most cells) without a library call.
  friend bool operator==(const Cell& a, const Cell& b) {
    if (a.symbol.size() != b.symbol.size()) return false;
    if (a.symbol.size() == 1 ? a.symbol[0] != b.symbol[0] : a.symbol != b.symbol) return false;
    return a.fg == b.fg && a.bg == b.bg && a.underline_color == b.underline_color &&
           a.modifier == b.modifier;
  }

  // Back to a space in the default colours, keeping the symbol's storage.
  void reset() {
    if (symbol.size() == 1)
      symbol[0] = ' ';
    else
      symbol.assign(1, ' ');
    fg = bg = underline_color = TermColor{};
    modifier = {};
  }
};

}  // namespace gant::tui
