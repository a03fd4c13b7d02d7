// Every widget stays inside its area, whatever the size (0×0 included) and wherever the area
// lies relative to the buffer.

#include <functional>

#include <gtest/gtest.h>

#include "gant/tui/block.hpp"
#include "gant/tui/clear.hpp"
#include "gant/tui/list.hpp"
#include "gant/tui/paragraph.hpp"
#include "gant/tui/table.hpp"
#include "gant/tui/text_editor.hpp"

namespace gant::tui {
namespace {

// This line is longer than most test areas and mixes multi-byte symbols with ASCII, so widgets
// must clip it and may split it.
const StyledLine kWideLine{.spans = {{"\xE4\xBD\xA0 wide \xE5\xA5\xBD and narrow text",
                                      {.fg = TermColor{TermColor::Red}}}}};
// A background and a modifier make any stray fill outside the area show as a changed cell.
const TextStyle kMark{.bg = TermColor{TermColor::Blue}, .add_modifier = TextModifier::Italic};

// Each entry pairs a name for the failure message with a callback that renders one configured
// widget into a given area.
std::vector<std::pair<const char*, std::function<void(const Rect&, Buffer&)>>> widgets() {
  // Borders, padding and a title all need room, so tiny areas test that none of them are drawn
  // past the edge.
  const Block block{.borders = Borders::All,
                    .border_type = BorderType::Rounded,
                    .title = kWideLine,
                    .padding = Margin::uniform(1),
                    .style = kMark};
  return {
      {"block", [block](const Rect& a, Buffer& b) { block.render(a, b); }},
      {"paragraph",
       [](const Rect& a, Buffer& b) {
         // Centring shifts the lines sideways, which must still clip on both sides.
         Paragraph{.text = {.lines = {kWideLine, kWideLine}},
                   .style = kMark,
                   .alignment = LineAlignment::Center}
             .render(a, b);
       }},
      {"wrapped paragraph",
       [](const Rect& a, Buffer& b) {
         // Wrapping, a blank line and a scroll offset together exercise the line-breaking path.
         Paragraph{.text = {.lines = {kWideLine, {}, kWideLine}},
                   .style = kMark,
                   .wrap = Wrap{},
                   .scroll = 1}
             .render(a, b);
       }},
      {"table",
       [](const Rect& a, Buffer& b) {
         // There are three width constraints but the header has only two cells, so column count
         // and cell count differ.
         Table t{.header = TableRow{.cells = {kWideLine, kWideLine}, .style = kMark},
                 .widths = {Constraint::length(3), Constraint::min(2), Constraint::max(9)},
                 .style = kMark};
         for (int i = 0; i < 5; ++i)
           t.rows.push_back({.cells = {kWideLine, kWideLine, kWideLine}, .style = kMark});
         // Selecting the last of five rows makes small areas scroll to keep it visible.
         SelectionState s{.selected = 4};
         t.render(a, b, s);
       }},
      {"list",
       [](const Rect& a, Buffer& b) {
         List l{
             .items = {kWideLine, kWideLine, kWideLine}, .style = kMark, .highlight_style = kMark};
         SelectionState s{.selected = 2};
         l.render(a, b, s);
       }},
      {"clear", [](const Rect& a, Buffer& b) { Clear{}.render(a, b); }},
      {"editor",
       [block](const Rect& a, Buffer& b) {
         TextEditor e({kWideLine.spans[0].content, "x", "\xE5\xA5\xBD\xE5\xA5\xBD\xE5\xA5\xBD"});
         e.set_block(block);
         e.set_style(kMark);
         // The cursor is moved before rendering, so its drawing is also checked against the area.
         e.move_cursor({2, 3});
         e.render(a, b);
       }},
  };
}

TEST(WidgetBounds, NoWidgetWritesOutsideItsArea) {
  // The areas cover zero size, a single cell, one-cell strips, areas inside the buffer, one
  // running past the 9×8 buffer (6,5 with size 10×10), and the whole buffer.
  const Rect areas[] = {{2, 2, 0, 0}, {2, 2, 1, 1}, {2, 2, 1, 6},   {2, 2, 6, 1}, {2, 2, 2, 2},
                        {1, 1, 7, 5}, {2, 2, 3, 3}, {6, 5, 10, 10}, {0, 0, 9, 8}};
  for (const auto& [name, render] : widgets()) {
    for (const Rect& area : areas) {
      // A fresh buffer for each widget and area, so an earlier render cannot hide a later stray
      // write.
      Buffer buf({0, 0, 9, 8});
      // Wide characters around the area, so cut halves would show.
      for (std::uint16_t y = 0; y < 8; ++y)
        buf.set_string(0, y, "X\xE4\xBD\xA0X\xE5\xA5\xBDXX", {}, 9);
      // A snapshot taken before rendering is what every outside cell is compared against.
      const Buffer before = buf;
      render(area, buf);
      for (std::uint16_t y = 0; y < 8; ++y)
        for (std::uint16_t x = 0; x < 9; ++x) {
          // Cells inside the area may change freely; only the ones outside are checked.
          if (area.contains(x, y)) continue;
          const Cell& was = before.cell(x, y);
          const Cell& now = buf.cell(x, y);
          // Only a wide character cut by the area may lose its outer half, to a plain space.
          const bool cut = now.symbol == " " && (was.symbol.empty() || was.symbol.size() > 1);
          // The message names the widget, the area and the cell written, so one failure points to
          // its case.
          EXPECT_TRUE(now == was || cut)
              << name << " area " << area.x << "," << area.y << " " << area.width << "x"
              << area.height << " wrote (" << x << "," << y << ")";
        }
    }
  }
}

}  // namespace
}  // namespace gant::tui
