#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gant/tui/buffer.hpp"
#include "gant/tui/layout.hpp"
#include "gant/tui/rect.hpp"
#include "gant/tui/selection_scroll.hpp"
#include "gant/tui/styled_line.hpp"
#include "gant/tui/text_style.hpp"

namespace gant::tui {

// One row of a table: one line per column, one cell high.
struct TableRow {
  std::vector<StyledLine> cells = {};
  TextStyle style = {};  // laid over the row's whole width before its cells are written
};

// Rows in columns, under an optional header row.
//
// Drawing: `style` is laid over the area; the header (if any) takes the top row; the rows fill
// the rows below from state.offset on. Column rectangles come from split() of the area's width
// with `widths` and `column_spacing`; cell i is written left-aligned into column i and cut at
// its right edge; cells without a column are not drawn. Before drawing, state.offset becomes
// selection_scroll(offset, selected, row count, rows below the header), so the selected row is
// in view. The table marks no row itself: a selected row looks as its cells are styled.
struct Table {
  std::vector<TableRow> rows = {};
  std::optional<TableRow> header = {};
  std::vector<Constraint> widths = {};
  std::uint16_t column_spacing = 1;
  TextStyle style = {};

  void render(const Rect& area, Buffer& buf, SelectionState& state) const;
};

}  // namespace gant::tui
