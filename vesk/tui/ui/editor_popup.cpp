/*
 * Draws the new-item and edit forms as a cleared, centred popup. draw_frame splits the popup into
 * title, picker, content and button rows. Both public drawers fill those rows with the same
 * helpers through a FormView of the form's editors, focused field and type-picker state. Field
 * boxes show focus in their border and caption colour, and pickers lay fixed cell tables out in a
 * grid and mark the cursor cell. The edit form adds a status picker and writes the preview scroll
 * it computes back into the app, which is why it takes a non-const App.
 */
#include "vesk/tui/ui/editor_popup.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>

#include "gant/tui/block.hpp"
#include "gant/tui/clear.hpp"
#include "gant/tui/layout.hpp"
#include "gant/tui/paragraph.hpp"
#include "vesk/tui/app/pickers.hpp"
#include "vesk/tui/app/tabs.hpp"
#include "vesk/tui/ui/markdown_preview.hpp"
#include "vesk/tui/ui/palette.hpp"

namespace vesk::tui::ui {

namespace {

using namespace gant::tui;
using app::EditField;

// Picks the button line; only Edit adds the Full-screen entry.
enum class Form { New, Edit };

// A field's box: focus shows in the border (and caption); only a focused box paints the
// terminal's default background.
Block field_box(bool focused, std::string_view caption, TermColor focused_color = palette::accent) {
  Block block;
  block.borders = Borders::All;
  block.border_style = fg(focused ? focused_color : palette::muted);
  // An empty caption leaves the box untitled, as the title field's box is.
  if (!caption.empty())
    block.title = {{{std::string(caption), fg(focused ? focused_color : palette::secondary)}}};
  if (focused) block.style = {.bg = palette::reset};
  return block;
}

// A picker's box: cyan while its arrows move the cursor.
Block picker_box(std::string_view name, bool focused, bool active) {
  // There are three captions. Focused and active names the arrow keys in the info colour; focused
  // only says → activates it; unfocused says → edits it.
  if (focused && active)
    return field_box(true, " " + std::string(name) + " (↑↓←→ navigate, Enter confirm) ",
                     palette::info);
  return field_box(focused,
                   " " + std::string(name) + (focused ? " (→ to activate) " : " (→ to edit) "));
}

// The style of one picker cell's text. The cell under the cursor stays highlighted whatever the
// focus.
TextStyle cell_style(bool at_cursor, bool focused, bool active, TermColor accent) {
  // The cursor test comes first, so the chosen cell stays black on its own accent even when the
  // picker is unfocused. Then unfocused cells turn secondary, active ones dim their accent, and
  // focused but inactive ones show the plain accent.
  if (at_cursor) return {.fg = palette::black, .bg = accent, .add_modifier = TextModifier::Bold};
  if (!focused) return fg(palette::secondary);
  if (active) return {.fg = accent, .add_modifier = TextModifier::Dim};
  return fg(accent);
}

// The text of one picker cell and its accent, used as the cursor background or as the foreground
// while the picker is focused.
struct PickerCell {
  std::string text;
  TermColor accent;
};

// Cells of `stride` columns, `columns` to a row, from the box's second inner row; each cell
// shows at most `max_width` columns of its text.
void draw_picker(Buffer& buf, const Rect& area, const Block& box, std::span<const PickerCell> cells,
                 std::size_t columns, std::uint16_t max_width, std::size_t cursor, bool focused,
                 bool active) {
  box.render(area, buf);
  const Rect inner = box.inner(area);
  // Stride is the box width less its two borders, shared evenly among the columns. A 73-wide type
  // box with 6 columns gives 71 / 6 = 11, and a 50-wide one gives 8; a width under 2 gives 0.
  const auto stride =
      static_cast<std::uint16_t>(std::max(int{area.width} - 2, 0) / static_cast<int>(columns));
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // Cell i goes to column i % columns and row i / columns, clamped to the uint16 range before
    // the cast.
    const auto x =
        static_cast<std::uint16_t>(std::min<std::size_t>(inner.x + (i % columns) * stride, 0xFFFF));
    // Rows start one below the inner top, which leaves the first inner row blank.
    const auto y =
        static_cast<std::uint16_t>(std::min<std::size_t>(inner.y + 1 + i / columns, 0xFFFF));
    // A cell is as wide as the smaller of stride and max_width, then cut to the inner area. A cell
    // wholly outside it, such as a row below a short box, is skipped.
    const Rect cell = Rect{x, y, std::min(stride, max_width), 1}.intersection(inner);
    if (cell.is_empty()) continue;
    // Text longer than the cell's width is cut, so a stride of 6 shows "▦Diary" whole but cuts
    // wider names.
    buf.set_string(cell.x, cell.y, cells[i].text,
                   cell_style(i == cursor, focused, active, cells[i].accent), cell.width);
  }
}

// The type picker's cells in grid order: the tab's icon, then the English name, cut to its first
// four characters when longer than five.
const std::array<PickerCell, app::type_grid_size>& type_cells() {
  // Built once, on the first call, from the grid order; each type's tab gives the icon and the
  // accent.
  static const auto cells = [] {
    std::array<PickerCell, app::type_grid_size> out;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const auto type = app::type_grid[i];
      const auto tab = std::ranges::find(app::tabs, type, &app::Tab::type);
      const std::string_view name = welk_core::entity::to_string(type);
      const std::string_view shown =
          name.size() > 5 ? name.substr(0, 4) : name;  // the names are ASCII
      out[i] = {std::string(tab->icon) + std::string(shown), tab->accent};
    }
    return out;
  }();
  return cells;
}

// The status cells in grid order; each accent colours its own cell, so Done under the cursor is
// black on success.
const std::array<PickerCell, app::status_grid_size>& status_cells() {
  static const std::array<PickerCell, app::status_grid_size> cells = {{
      {"▢ Todo", palette::info},
      {"◐ Doing", palette::progress},
      {"● Done", palette::success},
      {"◌ Archived", palette::muted},
  }};
  return cells;
}

// What differs between the two forms.
struct FormView {
  const TextEditor& title;
  const TextEditor& content;
  EditField field;
  // Empty means no type is chosen yet; draw_type_picker draws it as cell 0.
  std::optional<std::uint8_t> type_cursor;
  bool type_active;
};

void draw_title(Buffer& buf, const Rect& area, const FormView& view) {
  const bool focused = view.field == EditField::Title;
  // The copy takes this draw's box and style, leaving the app's const editor as it is.
  TextEditor editor = view.title;
  editor.set_block(field_box(focused, ""));
  editor.set_style(fg(focused ? palette::white : palette::secondary));
  editor.render(area, buf);
}

void draw_content(Buffer& buf, const Rect& area, const FormView& view) {
  const bool focused = view.field == EditField::Content;
  TextEditor editor = view.content;
  editor.set_block(field_box(focused, " Content (Markdown) "));
  editor.set_style(fg(focused ? palette::white : palette::secondary));
  // Only the focused content editor gets the black-on-accent cursor; otherwise the editor's own
  // cursor style stays.
  if (focused) editor.set_cursor_style({.fg = palette::black, .bg = palette::accent});
  editor.render(area, buf);
}

// Save, Next and Cancel, each with its key in secondary and divided by muted bars, centred in the
// row.
StyledLine button_line(Form form) {
  StyledLine line{{{"▸ Save", fg(palette::success)},
                   {" (Ctrl+s)", fg(palette::secondary)},
                   {"  │  ", fg(palette::muted)},
                   {"Next", fg(palette::progress)},
                   {" (Enter)", fg(palette::secondary)},
                   {"  │  ", fg(palette::muted)},
                   {"Cancel", fg(palette::error)},
                   {" (Esc)", fg(palette::secondary)}}};
  if (form == Form::Edit) {
    line.spans.push_back({"  │  ", fg(palette::muted)});
    line.spans.push_back({"Full-screen", fg(palette::info)});
    line.spans.push_back({" (i)", fg(palette::secondary)});
  }
  line.alignment = LineAlignment::Center;
  return line;
}

struct FormRows {
  Rect title, pickers, content, buttons;
};

// Clears the popup, draws its frame and returns its four rows.
FormRows draw_frame(Buffer& buf, TermColor border) {
  // At 100 × 40 the centred area is (12, 5, 75, 30) and at 80 × 24 it is (10, 3, 60, 18). Clear
  // erases what lay below before the border and its reset background are drawn.
  const Rect area = centered_rect(75, 75, buf.area());
  Clear{}.render(area, buf);
  Block frame;
  frame.borders = Borders::All;
  frame.border_style = fg(border);
  frame.style = {.bg = palette::reset};
  frame.render(area, buf);
  // Rows of 3, 7, at least 12, and 2. 28 inner rows give the content 16, but in an 18-row popup
  // the 16 inner rows leave the content only 4.
  constexpr std::array rows = {Constraint::length(3), Constraint::length(7), Constraint::min(12),
                               Constraint::length(2)};
  const auto parts = split(frame.inner(area), Direction::Vertical, rows);
  return {parts[0], parts[1], parts[2], parts[3]};
}

// The content row: editor, a one-column gap of default background, preview.
std::array<Rect, 3> content_columns(const Rect& area) {
  // Two halves around a one-column gap: 73 columns give 36, 1, 36, and 58 give 29, 1, 28.
  constexpr std::array columns = {Constraint::percentage(50), Constraint::length(1),
                                  Constraint::percentage(50)};
  const auto parts = split(area, Direction::Horizontal, columns);
  return {parts[0], parts[1], parts[2]};
}

// A borderless block that only paints the gap with the default background.
void draw_gap(Buffer& buf, const Rect& area) {
  Block gap;
  gap.style = {.bg = palette::reset};
  gap.render(area, buf);
}

void draw_type_picker(Buffer& buf, const Rect& area, const FormView& view) {
  const bool focused = view.field == EditField::Type;
  draw_picker(buf, area, picker_box("Type", focused, view.type_active), type_cells(),
              app::type_grid_columns, 8, view.type_cursor.value_or(0), focused, view.type_active);
}

void draw_buttons(Buffer& buf, const Rect& area, Form form) {
  Paragraph buttons;
  buttons.text.lines = {button_line(form)};
  // The area is clamped to its first row, so the buttons never use a second row.
  buttons.render({area.x, area.y, area.width, std::min<std::uint16_t>(area.height, 1)}, buf);
}

}  // namespace

void draw_new_item_popup(Buffer& buf, const app::App& app) {
  const FormView view{app.new_title_editor, app.new_content_editor, app.new_field,
                      app.new_type_cursor, app.new_type_active};
  // The new form's border is gradient_start; the edit form's is accent.
  const FormRows rows = draw_frame(buf, palette::gradient_start);
  draw_title(buf, rows.title, view);
  draw_type_picker(buf, rows.pickers, view);
  const auto columns = content_columns(rows.content);
  draw_content(buf, columns[0], view);
  draw_gap(buf, columns[1]);
  // The scroll passed is 0, so the preview shows the content from its first line and nothing is
  // stored in the app.
  draw_markdown_preview(buf, columns[2], " Markdown Preview ", app.new_content_editor, 0);
  draw_buttons(buf, rows.buttons, Form::New);
}

void draw_edit_popup(Buffer& buf, app::App& app) {
  const FormView view{app.edit_title_editor, app.edit_content_editor, app.edit_field,
                      app.edit_type_cursor, app.edit_type_active};
  const FormRows rows = draw_frame(buf, palette::accent);
  draw_title(buf, rows.title, view);

  // Type picker 70 %, a 2-column divider and status 30 %: of 73 columns that is 50, 2, 21.
  constexpr std::array pickers = {Constraint::percentage(70), Constraint::length(2),
                                  Constraint::percentage(30)};
  const auto parts = split(rows.pickers, Direction::Horizontal, pickers);
  draw_type_picker(buf, parts[0], view);
  // The divider is drawn only on the first row of its column, and only when the layout leaves it
  // room.
  if (!parts[1].is_empty())
    buf.set_string(parts[1].x, parts[1].y, "│", fg(palette::muted), parts[1].width);
  // The status picker reads the app's status fields directly, because FormView holds only the type
  // picker's state.
  const bool status_focused = app.edit_field == EditField::Status;
  draw_picker(buf, parts[2], picker_box("Status", status_focused, app.status_active),
              status_cells(), app::status_grid_columns, 12, app.status_cursor.value_or(0),
              status_focused, app.status_active);

  const auto columns = content_columns(rows.content);
  draw_content(buf, columns[0], view);
  draw_gap(buf, columns[1]);
  const auto& content = app.edit_content_editor;
  // follow_cursor_scroll takes the stored scroll, the preview height, the line count and the
  // cursor row. The result is stored for the next frame. A 16-row preview with the cursor on row
  // 19 of 20 lines gives 4; a single line brings a stored 9 back to 0.
  app.editor_preview_scroll = follow_cursor_scroll(app.editor_preview_scroll, columns[2].height,
                                                   content.lines().size(), content.cursor().row);
  draw_markdown_preview(buf, columns[2], " Markdown Preview ", content, app.editor_preview_scroll);
  draw_buttons(buf, rows.buttons, Form::Edit);
}

}  // namespace vesk::tui::ui
