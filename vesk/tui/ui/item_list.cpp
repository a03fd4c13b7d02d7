#include "vesk/tui/ui/item_list.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "gant/tui/block.hpp"
#include "gant/tui/layout.hpp"
#include "gant/tui/paragraph.hpp"
#include "gant/tui/selection_scroll.hpp"
#include "vesk/tui/ui/palette.hpp"

namespace vesk::tui::ui {

namespace {

using gant::tui::Constraint;
using gant::tui::TableRow;

// Top and bottom borders only, in the accent when focused and muted otherwise. The fill comes from
// panel_fill(panel_bg).
gant::tui::Block panel_block(bool focused, bool panel_bg, gant::tui::Margin padding) {
  return {.borders = gant::tui::Borders::Top | gant::tui::Borders::Bottom,
          .border_type = gant::tui::BorderType::Rounded,
          .border_style = fg(focused ? palette::accent : palette::muted),
          .padding = padding,
          .style = {.bg = panel_fill(panel_bg)}};
}

// The row style dims the whole header, and each cell adds bold secondary text. With a status
// column the date heading is "Start", otherwise it is "Due".
TableRow header_row(bool show_status) {
  TableRow row{.style = {.fg = palette::secondary, .add_modifier = TextModifier::Dim}};
  const auto cell = [&row](std::string text, const TextStyle& style) {
    row.cells.push_back({.spans = {{std::move(text), style}}});
  };
  if (show_status) cell("●", fg(palette::secondary));
  cell("Title", fg_bold(palette::secondary));
  cell("Content", fg_bold(palette::secondary));
  cell(show_status ? "Start" : "Due", fg_bold(palette::secondary));
  cell("Created", fg_bold(palette::secondary));
  return row;
}

// Narrower than this, a title is not worth the columns beside it.
constexpr std::uint16_t title_floor = 10;

// The columns that fit `width`: those after the title give way from the right (created, date,
// content) while the title would be narrower than title_floor. The title is read first and goes
// last; cells without a column are not drawn.
std::vector<Constraint> column_widths(bool show_status, std::uint16_t width) {
  std::vector<Constraint> widths;
  if (show_status) widths.push_back(Constraint::length(3));
  const std::size_t title = widths.size();
  widths.insert(widths.end(), {Constraint::max(60), Constraint::min(20), Constraint::length(12),
                               Constraint::length(12)});
  const gant::tui::Rect line{0, 0, width, 1};
  // The loop stops once only the title would be left, so the title column is kept even below
  // title_floor.
  while (widths.size() > title + 1 &&
         gant::tui::split(line, gant::tui::Direction::Horizontal, widths, 1)[title].width <
             title_floor)
    widths.pop_back();
  return widths;
}

}  // namespace

void draw_item_list(gant::tui::Buffer& buf, const gant::tui::Rect& area, const ItemListPanel& panel,
                    const std::function<TableRow(std::size_t)>& build_row,
                    gant::tui::SelectionState& state) {
  const gant::tui::Block block =
      panel_block(panel.focused, panel.panel_bg, {.left = 1, .right = 1});
  block.render(area, buf);
  const gant::tui::Rect inner = block.inner(area);

  // With no rows the selection and the offset are cleared. A selection past the end moves to the
  // last row.
  if (panel.row_count == 0) {
    state = {};
  } else if (state.selected && *state.selected >= panel.row_count) {
    state.selected = panel.row_count - 1;
  }
  // One inner row goes to the header, so an inner height of 0 or 1 shows no item rows.
  const std::size_t visible = inner.height > 1 ? inner.height - 1 : 0;
  state.offset =
      gant::tui::selection_scroll(state.offset, state.selected, panel.row_count, visible);

  gant::tui::Table table{.header = header_row(panel.show_status),
                         .widths = column_widths(panel.show_status, inner.width)};
  const std::size_t end = std::min(panel.row_count, state.offset + visible);
  // min(end, offset) keeps the count from underflowing when the offset lies past the end.
  table.rows.reserve(end - std::min(end, state.offset));
  // build_row receives the absolute position in the list, not the index within the view.
  for (std::size_t position = state.offset; position < end; ++position)
    table.rows.push_back(build_row(position));
  // The rows handed over are exactly those in view: the table needs no scrolling of its own.
  gant::tui::SelectionState in_view;
  table.render(inner, buf, in_view);
}

std::string_view spinner_frame(std::int64_t now_ms) {
  static constexpr std::array<std::string_view, 4> frames = {"▖", "▘", "▝", "▗"};
  // A negative time shows the first frame. Otherwise the frame advances every spinner_step_ms and
  // wraps after four.
  return frames[static_cast<std::size_t>(now_ms < 0 ? 0 : (now_ms / spinner_step_ms) % 4)];
}

void draw_todo_empty_state(gant::tui::Buffer& buf, const gant::tui::Rect& area, bool panel_bg,
                           std::int64_t now_ms) {
  // The panel is drawn unfocused whatever has the focus, with 2 columns of padding at the sides
  // and 1 row at the top and bottom.
  const gant::tui::Block block =
      panel_block(false, panel_bg, {.left = 2, .right = 2, .top = 1, .bottom = 1});
  block.render(area, buf);
  // Three centred lines: the spinner with the heading, the hint, and the version. Text wider than
  // the area wraps.
  const gant::tui::Paragraph text{
      .text = {.lines = {{.spans = {{std::string(spinner_frame(now_ms)), fg(palette::success)},
                                    {" ", {}},
                                    {"No todos for today", fg_bold(palette::white)}}},
                         {.spans = {{"Press / to Quick Add, or n to create one.",
                                     fg(palette::secondary)}}},
                         {.spans = {{"vesk v0.1.0", fg(palette::muted)}}}}},
      .style = fg(palette::secondary),
      .alignment = gant::tui::LineAlignment::Center,
      .wrap = gant::tui::Wrap{.trim = true}};
  text.render(block.inner(area), buf);
}

}  // namespace vesk::tui::ui
