#pragma once

// Test support for drawings of the screen: a buffer row as runs of equally styled cells, so a
// snapshot states text and styles together.

#include <cstdint>
#include <string>
#include <vector>

#include "gant/tui/buffer.hpp"
#include "gant/tui/text_style.hpp"

namespace vesk::tui::ui {

// A cell's look with the terminal's default colours left out: "fg=Rgb(1,2,3) +BOLD".
inline std::string cell_style(const gant::tui::Cell& cell) {
  gant::tui::TextStyle style{.add_modifier = cell.modifier};
  if (cell.fg.kind != gant::tui::TermColor::Reset) style.fg = cell.fg;
  if (cell.bg.kind != gant::tui::TermColor::Reset) style.bg = cell.bg;
  if (cell.underline_color.kind != gant::tui::TermColor::Reset)
    style.underline_color = cell.underline_color;
  return gant::tui::debug_string(style);
}

// Row y from column x0 to x1 (exclusive) as "text{style}|text{style}", a new run wherever the
// look changes.
inline std::string style_runs(const gant::tui::Buffer& buf, std::uint16_t y, std::uint16_t x0,
                              std::uint16_t x1) {
  std::string out;
  std::string run_style;
  bool first = true;
  for (std::uint16_t x = x0; x < x1; ++x) {
    const gant::tui::Cell& cell = buf.cell(x, y);
    const std::string style = cell_style(cell);
    if (first || style != run_style) {
      if (!first) out += "{" + run_style + "}|";
      run_style = style;
      first = false;
    }
    out += cell.symbol;
  }
  if (!first) out += "{" + run_style + "}";
  return out;
}

// The symbols of row y from column x0 to x1 (exclusive).
inline std::string cells_text(const gant::tui::Buffer& buf, std::uint16_t y, std::uint16_t x0,
                              std::uint16_t x1) {
  std::string out;
  for (std::uint16_t x = x0; x < x1; ++x) out += buf.cell(x, y).symbol;
  return out;
}

inline std::string style_runs(const gant::tui::Buffer& buf, std::uint16_t y) {
  return style_runs(buf, y, buf.area().x, buf.area().right());
}

}  // namespace vesk::tui::ui
