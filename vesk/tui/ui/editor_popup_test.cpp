// The new-item and edit popups: the frame, field boxes, the pickers in every state, the
// content with its preview and the buttons, at two terminal sizes.
#include "vesk/tui/ui/editor_popup.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk/tui/app/app_test_support.hpp"
#include "vesk/tui/ui/palette.hpp"
#include "vesk/tui/ui/popup_snapshot_test_support.hpp"

namespace vesk::tui::ui {
namespace {

using app::EditField;
using gant::tui::Buffer;
using gant::tui::Cell;
using gant::tui::Rect;
using gant::tui::TextEditor;

// Each test sets the form state on app() before drawing.
class EditorPopupTest : public app::testing::AppTest {};

const TermColor pink = palette::accent;
const TermColor grey = palette::secondary;
const TermColor cyan = palette::info;

// The expected cell texts in grid order, six to a row: each tab icon, then the type name cut to
// four letters when it is longer than five.
const std::vector<std::string> type_rows = {
    "▢Todo",  "◇Thou", "▣Note", "▦Diary", "✂Clip",  "⛓Link", "▧Image", "▥Word",  "▶Video",
    "♪Audio", "✦Prom", "≋Feed", "▤Book",  "▢Paper", "$Tran", "❝Quote", "▸Group", "·Other",
};

// The type cells of a picker whose inner area starts at (x, y): rows y + 1 to y + 3.
void type_cells(Canvas& want, std::uint16_t x, std::uint16_t y, std::uint16_t stride,
                std::size_t width) {
  // Cell i goes to column i % 6 and row i / 6, one row below the inner top, cut to width. For
  // example, i = 14 ("$Tran") goes to column 2 of row 2.
  for (std::size_t i = 0; i < type_rows.size(); ++i)
    want.text(static_cast<std::uint16_t>(x + (i % 6) * stride),
              static_cast<std::uint16_t>(y + 1 + i / 6), type_rows[i], width);
}

// Lines "l0" to "l(n-1)", so a shown row tells which line it is.
std::vector<std::string> numbered_lines(int n) {
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) lines.push_back("l" + std::to_string(i));
  return lines;
}

// Compares fg and bg only when they are given, but always compares the whole modifier set, so any
// modifier not stated must be absent.
void expect_style(const Cell& cell, const gant::tui::TextStyle& want, const char* what) {
  if (want.fg) {
    EXPECT_EQ(cell.fg, *want.fg) << what;
  }
  if (want.bg) {
    EXPECT_EQ(cell.bg, *want.bg) << what;
  }
  EXPECT_EQ(cell.modifier, want.add_modifier) << what;
}

TEST_F(EditorPopupTest, NewItemPopup_WideScreenShowsEveryFieldAndKeepsTheTypeStride) {
  app().show_new_popup = true;
  app().mode = app::AppMode::Create;
  app().new_title_editor = TextEditor({"Buy milk"});
  app().new_content_editor = TextEditor(numbered_lines(20));
  // The cursor is on the last line, row 19, so the content editor scrolls while the preview stays
  // at the top.
  app().new_content_editor.move_cursor({19, 0});
  app().new_type_cursor.reset();  // reads as Todo
  Buffer buf = busy_screen(100, 40);
  draw_new_item_popup(buf, app());

  // Popup (12, 5, 75, 30); inside it rows of 3, 7, 16 and 2.
  Canvas want({12, 5, 75, 30});
  want.box({12, 5, 75, 30});
  want.box({13, 6, 73, 3}).text(14, 7, "Buy milk");
  want.box({13, 9, 73, 7}, plain_box, " Type (→ to edit) ");
  type_cells(want, 14, 10, 11, 8);  // stride 71 / 6 = 11, cells at most 8 wide
  want.box({13, 16, 36, 16}, plain_box, " Content (Markdown) ");
  want.box({50, 16, 36, 16}, plain_box, " Markdown Preview ");
  for (int i = 0; i < 14; ++i) {
    want.text(14, static_cast<std::uint16_t>(17 + i),
              "l" + std::to_string(i + 6));  // scrolled to the cursor
    want.text(51, static_cast<std::uint16_t>(17 + i), "l" + std::to_string(i));  // from the top
  }
  // The button line is 49 columns in a 73-wide row starting at 13: (73 - 49) / 2 = 12, so it
  // starts at 25.
  want.text(25, 32, "▸ Save (Ctrl+s)  │  Next (Enter)  │  Cancel (Esc)");
  EXPECT_TRUE(same_rows(rows_in(buf, {12, 5, 75, 30}), want.rows()));
  EXPECT_EQ(app().editor_preview_scroll, 0);  // the new-item popup stores nothing

  expect_style(buf.cell(12, 5), {.fg = palette::gradient_start}, "outer border");
  // The title is the focused field here, so its box is pink on the default background.
  expect_style(buf.cell(13, 6), {.fg = pink, .bg = palette::reset}, "focused title box");
  EXPECT_EQ(buf.cell(15, 7).fg, palette::white) << "title text";
  EXPECT_TRUE(buf.cell(14, 7).modifier.contains(TextModifier::Reversed)) << "title cursor";
  EXPECT_TRUE(buf.cell(15, 7).modifier.contains(TextModifier::Underlined)) << "title cursor line";
  expect_style(buf.cell(13, 9), {.fg = palette::muted}, "type box, not focused");
  expect_style(buf.cell(15, 9), {.fg = grey}, "type caption, not focused");
  expect_style(buf.cell(14, 11),
               {.fg = palette::black, .bg = cyan, .add_modifier = TextModifier::Bold},
               "cursor cell: Todo's accent");
  EXPECT_EQ(buf.cell(19, 11).bg, palette::reset) << "the cell after its text keeps the box";
  // Column 25 is the second cell, 14 + stride 11.
  expect_style(buf.cell(25, 11), {.fg = grey}, "other cells, not focused");
  expect_style(buf.cell(13, 16), {.fg = palette::muted}, "content box, not focused");
  expect_style(buf.cell(15, 16), {.fg = grey}, "content caption, not focused");
  EXPECT_EQ(buf.cell(49, 20).bg, palette::reset) << "gap";
  expect_style(buf.cell(50, 16), {.fg = cyan, .bg = palette::reset}, "preview box");
  expect_style(buf.cell(52, 16), {.fg = cyan}, "preview caption");
  expect_style(buf.cell(25, 32), {.fg = palette::success}, "Save");
  // Offsets in the button line from 25: "(Ctrl+s)" at +6, the bar at +17, "Next" at +20, and
  // "Cancel" from +37, so 64 is inside it.
  expect_style(buf.cell(31, 32), {.fg = grey}, "(Ctrl+s)");
  expect_style(buf.cell(42, 32), {.fg = palette::muted}, "separator");
  expect_style(buf.cell(45, 32), {.fg = palette::progress}, "Next");
  expect_style(buf.cell(64, 32), {.fg = palette::error}, "Cancel");
}

TEST_F(EditorPopupTest, NewItemPopup_ActivePickerOnASmallScreen) {
  app().show_new_popup = true;
  app().mode = app::AppMode::Create;
  app().new_field = EditField::Type;
  app().new_type_active = true;
  // The cursor is on grid cell 3, column 3 of row 0. The 58-wide type box gives a stride of 56 / 6
  // = 9, so Diary is at (12 + 27, 8 + 1) = (39, 9).
  app().new_type_cursor = 3;  // Diary
  app().new_content_editor = TextEditor({"hello world"});
  Buffer buf = busy_screen(80, 24);
  draw_new_item_popup(buf, app());

  // Popup (10, 3, 60, 18): 16 inner rows leave the content row 4.
  Canvas want({10, 3, 60, 18});
  want.box({10, 3, 60, 18});
  want.box({11, 4, 58, 3});
  want.box({11, 7, 58, 7}, plain_box, " Type (↑↓←→ navigate, Enter confirm) ");
  type_cells(want, 12, 8, 9, 8);
  // 58 inner columns split into 29, a gap at 40, and 28.
  want.box({11, 14, 29, 4}, plain_box, " Content (Markdown) ").text(12, 15, "hello world");
  want.box({41, 14, 28, 4}, plain_box, " Markdown Preview ").text(42, 15, "hello world");
  // (58 - 49) / 2 = 4, so the button line starts at 11 + 4 = 15.
  want.text(15, 18, "▸ Save (Ctrl+s)  │  Next (Enter)  │  Cancel (Esc)");
  EXPECT_TRUE(same_rows(rows_in(buf, {10, 3, 60, 18}), want.rows()));

  expect_style(buf.cell(11, 4), {.fg = palette::muted}, "title box, not focused");
  expect_style(buf.cell(11, 7), {.fg = cyan, .bg = palette::reset}, "type box, active");
  expect_style(buf.cell(13, 7), {.fg = cyan}, "type caption, active");
  expect_style(buf.cell(39, 9),
               {.fg = palette::black, .bg = palette::success, .add_modifier = TextModifier::Bold},
               "Diary under the cursor");
  expect_style(buf.cell(12, 9), {.fg = cyan, .add_modifier = TextModifier::Dim},
               "Todo: its accent, dim");
  expect_style(buf.cell(21, 9), {.fg = pink, .add_modifier = TextModifier::Dim},
               "Thought: its accent, dim");
}

TEST_F(EditorPopupTest, NewItemPopup_FocusedPickerNotYetActive) {
  app().mode = app::AppMode::Create;
  app().new_field = EditField::Type;
  // Cell 17 is column 5 of row 2, at (12 + 5 × 9, 8 + 1 + 2) = (57, 11).
  app().new_type_cursor = 17;
  Buffer buf = busy_screen(80, 24);
  draw_new_item_popup(buf, app());
  // The top row is the corner, the 22-column caption, 58 - 24 = 34 dashes, and the closing corner.
  EXPECT_EQ(
      rows_in(buf, {11, 7, 58, 1})[0], "┌ Type (→ to activate) " + [] {
        std::string s;
        for (int i = 0; i < 58 - 24; ++i) s += "─";
        return s;
      }() + "┐");
  expect_style(buf.cell(11, 7), {.fg = pink, .bg = palette::reset}, "type box, focused");
  expect_style(buf.cell(12, 9), {.fg = cyan}, "Todo: its accent, no modifier");
  expect_style(buf.cell(57, 11),
               {.fg = palette::black, .bg = palette::muted, .add_modifier = TextModifier::Bold},
               "Other under the cursor");
}

TEST_F(EditorPopupTest, EditPopup_StatusPickerBesideTheTypesAndAPreviewThatFollowsTheCursor) {
  app().show_edit_popup = true;
  app().mode = app::AppMode::Edit;
  app().edit_field = EditField::Status;
  // Status cell 2 is column 0 of row 1 of the two-column grid. The 21-wide box gives a stride of
  // 19 / 2 = 9, so Done is at (66, 12) and Archived is cut to 9 columns.
  app().status_cursor = 2;      // Done
  // Type cell 14 is column 2 of row 2: with stride (50 - 2) / 6 = 8 it lands at (14 + 16, 13).
  app().edit_type_cursor = 14;  // Transaction
  app().edit_title_editor = TextEditor({"Plan"});
  app().edit_content_editor = TextEditor(numbered_lines(20));
  app().edit_content_editor.move_cursor({19, 0});
  Buffer buf = busy_screen(100, 40);
  draw_edit_popup(buf, app());

  // The preview is 16 rows high: the cursor on line 19 scrolls it to 19 - 16 + 1.
  EXPECT_EQ(app().editor_preview_scroll, 4);

  Canvas want({12, 5, 75, 30});
  want.box({12, 5, 75, 30});
  want.box({13, 6, 73, 3}).text(14, 7, "Plan");
  // Pickers 70 % | 2 | 30 % of 73 columns: 50, 2, 21.
  want.box({13, 9, 50, 7}, plain_box, " Type (→ to edit) ");
  type_cells(want, 14, 10, 8, 8);
  want.text(63, 9, "│");
  want.box({65, 9, 21, 7}, plain_box, " Status (→ to activate) ");
  want.text(66, 11, "▢ Todo")
      .text(75, 11, "◐ Doing")
      .text(66, 12, "● Done")
      .text(75, 12, "◌ Archived", 9);
  want.box({13, 16, 36, 16}, plain_box, " Content (Markdown) ");
  want.box({50, 16, 36, 16}, plain_box, " Markdown Preview ");
  for (int i = 0; i < 14; ++i) {
    want.text(14, static_cast<std::uint16_t>(17 + i),
              "l" + std::to_string(i + 6));  // cursor row last
    want.text(51, static_cast<std::uint16_t>(17 + i),
              "l" + std::to_string(i + 4));  // scrolled by 4
  }
  // The Edit line is 69 columns: (73 - 69) / 2 = 2, so it starts at 15 and Full-screen at 15 + 54
  // = 69.
  want.text(15, 32, "▸ Save (Ctrl+s)  │  Next (Enter)  │  Cancel (Esc)  │  Full-screen (i)");
  EXPECT_TRUE(same_rows(rows_in(buf, {12, 5, 75, 30}), want.rows()));

  expect_style(buf.cell(12, 5), {.fg = pink}, "outer border");
  expect_style(buf.cell(13, 6), {.fg = palette::muted}, "title box, not focused");
  EXPECT_EQ(buf.cell(15, 7).fg, grey) << "title text, not focused";
  EXPECT_EQ(buf.cell(63, 9).fg, palette::muted);
  expect_style(buf.cell(65, 9), {.fg = pink, .bg = palette::reset}, "status box, focused");
  expect_style(buf.cell(66, 12),
               {.fg = palette::black, .bg = palette::success, .add_modifier = TextModifier::Bold},
               "Done under the cursor");
  expect_style(buf.cell(66, 11), {.fg = cyan}, "Todo: its accent");
  expect_style(buf.cell(75, 12), {.fg = palette::muted}, "Archived: its accent");
  expect_style(buf.cell(30, 13),
               {.fg = palette::black, .bg = palette::success, .add_modifier = TextModifier::Bold},
               "Transaction keeps its highlight while Type is not focused");
  // Book is cell 12, column 0 of row 2, at (14, 13).
  expect_style(buf.cell(14, 13), {.fg = grey}, "Book, not focused");
  expect_style(buf.cell(74, 32), {.fg = cyan}, "Full-screen");
}

TEST_F(EditorPopupTest, EditPopup_SmallScreenCutsTheStatusNamesAndTheButtons) {
  app().mode = app::AppMode::Edit;
  app().edit_field = EditField::Content;
  app().status_active = true;
  // No status cursor draws cell 0 highlighted. status_active is set, but the status field is
  // unfocused, so the other cells stay grey.
  app().status_cursor.reset();
  app().edit_content_editor = TextEditor({"short"});
  app().edit_content_editor.set_cursor_line_style({});  // as loading an item leaves it
  // The stored scroll of 9 must come back as 0, because one line is shorter than the preview.
  app().editor_preview_scroll = 9;
  Buffer buf = busy_screen(80, 24);
  draw_edit_popup(buf, app());
  EXPECT_EQ(app().editor_preview_scroll, 0);  // shorter than the preview: forced to 0

  Canvas want({10, 3, 60, 18});
  want.box({10, 3, 60, 18});
  want.box({11, 4, 58, 3});
  want.box({11, 7, 39, 7}, plain_box, " Type (→ to edit) ");
  // Pickers of 39, 2 and 17 columns. Type stride (39 - 2) / 6 = 6 cuts cells to 6 columns; status
  // stride (17 - 2) / 2 = 7 puts cells at 53 and 60 and cuts Archived to 7.
  type_cells(want, 12, 8, 6, 6);
  want.text(50, 7, "│");
  want.box({52, 7, 17, 7}, plain_box, " Status (→ to edit) ");
  want.text(53, 9, "▢ Todo")
      .text(60, 9, "◐ Doing")
      .text(53, 10, "● Done")
      .text(60, 10, "◌ Archived", 7);
  want.box({11, 14, 29, 4}, plain_box, " Content (Markdown) ").text(12, 15, "short");
  want.box({41, 14, 28, 4}, plain_box, " Markdown Preview ").text(42, 15, "short");
  // The 69-column line is wider than the 58 inner columns, so it starts at the inner edge and is
  // cut at 58.
  want.text(11, 18, "▸ Save (Ctrl+s)  │  Next (Enter)  │  Cancel (Esc)  │  Full-screen (i)", 58);
  EXPECT_TRUE(same_rows(rows_in(buf, {10, 3, 60, 18}), want.rows()));

  expect_style(buf.cell(53, 9),
               {.fg = palette::black, .bg = cyan, .add_modifier = TextModifier::Bold},
               "absent status cursor: Todo");
  expect_style(buf.cell(60, 9), {.fg = grey},
               "status not focused: the active flag does not matter");
  expect_style(buf.cell(11, 14), {.fg = pink, .bg = palette::reset}, "content box, focused");
  expect_style(buf.cell(13, 14), {.fg = pink}, "content caption, focused");
  expect_style(buf.cell(13, 15), {.fg = palette::white}, "content text, focused");
  // The content field is focused, so its cursor is black on the accent.
  expect_style(buf.cell(12, 15), {.fg = palette::black, .bg = pink}, "content cursor, focused");
}

}  // namespace
}  // namespace vesk::tui::ui
