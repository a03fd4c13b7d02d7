/*
 * Draws a Table. The base style is laid over the area, state.offset is moved to follow the
 * selection, and then the header and the rows from the offset are written into the columns that
 * split() gives for the area's width. The offset is updated before the return for an empty area,
 * so the state is adjusted even when nothing is drawn.
 */
#include "gant/tui/table.hpp"

#include "gant/tui/selection_scroll.hpp"

namespace gant::tui {

namespace {

void draw_row(const TableRow& row, const std::vector<Rect>& columns, std::uint16_t y,
              const Rect& area, Buffer& buf) {
  // The row style covers the area's full width, so the gaps between columns take it too.
  buf.set_style({area.x, y, area.width, 1}, row.style);
  // Cells beyond the last column are skipped; columns without a cell keep only the row style.
  for (std::size_t i = 0; i < row.cells.size() && i < columns.size(); ++i)
    buf.set_line(columns[i].x, y, row.cells[i], columns[i].width);
}

}  // namespace

void Table::render(const Rect& target, Buffer& buf, SelectionState& state) const {
  const Rect area = target.intersection(buf.area());
  buf.set_style(area, style);
  const std::uint16_t header_rows = header && area.height > 0 ? 1 : 0;
  // The rows left under the header; with a header and a height of 4, three rows are shown.
  const std::size_t visible = area.height - header_rows;
  state.offset = selection_scroll(state.offset, state.selected, rows.size(), visible);
  if (area.is_empty()) return;

  // Split once on a one-row rectangle; only x and width are used, and each row supplies its own y.
  const std::vector<Rect> columns =
      split({area.x, area.y, area.width, 1}, Direction::Horizontal, widths, column_spacing);
  if (header) draw_row(*header, columns, area.y, area, buf);
  for (std::size_t i = 0; i < visible && state.offset + i < rows.size(); ++i)
    draw_row(rows[state.offset + i], columns, static_cast<std::uint16_t>(area.y + header_rows + i),
             area, buf);
}

}  // namespace gant::tui
