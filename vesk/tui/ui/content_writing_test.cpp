// The full-screen writing mode: the soft wrap and where the cursor lands in it, the header in
// each variant, and the screen with and without the preview.
#include "vesk/tui/ui/content_writing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gant/tui/block.hpp"
#include "vesk/tui/app/app_test_support.hpp"
#include "vesk/tui/app/item_operations.hpp"
#include "vesk/tui/ui/palette.hpp"
#include "vesk/tui/ui/popup_snapshot_test_support.hpp"

namespace vesk::tui::ui {
namespace {

using gant::tui::Buffer;
using gant::tui::Rect;
using gant::tui::TextEditor;
using welk_core::services::BoardListRow;

// The assertions below compare cell colours with these two names, so the accent and secondary
// palette colours are spelled out only once.
const TermColor pink = palette::accent;
const TermColor grey = palette::secondary;

using app::testing::shanghai;

// Writing an item created today (2025-03-10, Shanghai) at 09:05 and last updated at 10:00.
class ContentWritingTest : public app::testing::AppTest {
 protected:
  // The same item goes both into the list and into edit_loaded, so the header finds it by
  // editing_id. A case that sets a different id falls back to the loaded copy with the same
  // particulars. The cursor sits at row 2, column 4, inside "some text here".
  void open(std::string type, std::string title = "Plan") {
    welk_core::services::BoardListRow item;
    item.id = "id-1";
    item.type_name = std::move(type);
    item.title = std::move(title);
    item.created_at = shanghai(2025, 3, 10, 9, 5);
    item.updated_at = shanghai(2025, 3, 10, 10, 0);
    app().list.replace({item});
    app().edit_loaded = item;
    app().editing_id = "id-1";
    app().mode = app::AppMode::ContentOnly;
    app().edit_content_editor = TextEditor({"# Heading", "", "some text here"});
    app().edit_content_editor.move_cursor({2, 4});
  }

  // Writing mode's header takes the top three rows and has a bottom border, so its inner area is
  // the first two rows; these are the rows returned.
  std::vector<std::string> header(std::uint16_t width) {
    Buffer buf({0, 0, width, 12});
    draw_content_writing(buf, app());
    return rows_in(buf, {0, 0, width, 2});
  }
};

// Each case wraps one text at one width and checks both the rows and where the cursor lands. In
// "rows of earlier lines count", "bar" starts after the three rows of the first line, so (1, 2)
// becomes (3, 2). In "characters, not columns", each CJK character is two columns wide, so two fit
// per 4-column row. Column 3 then counts characters, which puts the cursor at (1, 1) and not at
// column 2.
TEST_F(ContentWritingTest, WrapMapsTheTextCursorIntoTheWrappedRows) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::size_t row, col;
    std::uint16_t width;
    std::vector<std::string> rows;
    std::size_t want_row, want_col;
  } cases[] = {
      {"before the dropped space: end of the first row",
       {"abcd efgh"},
       0,
       4,
       4,
       {"abcd", "efgh"},
       0,
       4},
      {"after the dropped space: one right of the text",
       {"abcd efgh"},
       0,
       5,
       4,
       {"abcd", "efgh"},
       1,
       1},
      {"start of the line", {"abcd efgh"}, 0, 0, 4, {"abcd", "efgh"}, 0, 0},
      {"end of the line: past every piece", {"abcd efgh"}, 0, 9, 4, {"abcd", "efgh"}, 1, 4},
      {"after trailing spaces: end of the last row", {"ab   "}, 0, 5, 10, {"ab"}, 0, 2},
      {"empty line under the cursor", {"x", "", "y"}, 1, 0, 10, {"x", "", "y"}, 1, 0},
      {"rows of earlier lines count",
       {"hello world foo", "bar"},
       1,
       2,
       5,
       {"hello", "world", "foo", "bar"},
       3,
       2},
      {"a long word is broken; between pieces: the earlier one",
       {"abcdefghij"},
       0,
       8,
       4,
       {"abcd", "efgh", "ij"},
       1,
       4},
      {"characters, not columns", {"你好世界"}, 0, 3, 4, {"你好", "世界"}, 1, 1},
      {"fits: one row", {"one two"}, 0, 3, 20, {"one two"}, 0, 3},
  };
  for (const auto& c : cases) {
    // A new editor each case replaces the text and resets the cursor before wrap_editor_lines is
    // called directly, without drawing anything.
    app().edit_content_editor = TextEditor(c.lines);
    app().edit_content_editor.move_cursor({c.row, c.col});
    wrap_editor_lines(app(), c.width);
    EXPECT_EQ(app().wrapped_lines, c.rows) << c.name;
    EXPECT_EQ(app().wrap_cursor_row, c.want_row) << c.name;
    EXPECT_EQ(app().wrap_cursor_col, c.want_col) << c.name;
  }
}

TEST_F(ContentWritingTest, WidthZeroKeepsTheLastFrame) {
  app().edit_content_editor = TextEditor({"abcd efgh"});
  // Stale rows and a stale cursor are planted first, so keeping them shows that wrap_editor_lines
  // returned early instead of wrapping the nine-character line.
  app().wrapped_lines = {"old"};
  app().wrap_cursor_row = 3;
  app().wrap_cursor_col = 2;
  Buffer buf({0, 0, 2, 5});
  content_editor_panel(buf, app(), {0, 0, 2, 5});  // inner width 0
  EXPECT_EQ(app().wrapped_lines, std::vector<std::string>{"old"});
  EXPECT_EQ(app().wrap_cursor_row, 3U);
  EXPECT_EQ(app().wrap_cursor_col, 2U);
}

// The panel hands only the rows in view to its editor: what it draws is what an editor of every
// wrapped row draws, wherever the cursor is.
TEST_F(ContentWritingTest, TheEditorPanelDrawsAsAnEditorOfAllRows) {
  // Each line runs past the panel's inner width of 22 and wraps into several rows, so 120 of them
  // reach far below the ten visible rows.
  std::vector<std::string> lines;
  for (int i = 0; i < 120; ++i)
    lines.push_back("line " + std::to_string(i) + " with words enough to wrap");
  const Rect area{0, 0, 24, 12};
  // The cursor goes to the top, near the top, the middle and the last line. This covers the case
  // where no scrolling is needed (top = 0) as well as cases deep in the text.
  for (const auto& [row, col] :
       {std::pair<std::size_t, std::size_t>{0, 0}, {3, 9}, {60, 30}, {119, 33}}) {
    SCOPED_TRACE(testing::Message() << "cursor " << row << "," << col);
    TextEditor editor(lines);
    editor.move_cursor({row, col});
    app().edit_content_editor = std::move(editor);
    Buffer kept(area);
    content_editor_panel(kept, app(), area);

    // The reference buffer rebuilds the same panel by hand around an editor holding every wrapped
    // row and lets it scroll itself. Matching it shows that the slice starting at top, with the
    // cursor moved up by top, scrolls the same way.
    Buffer whole(area);
    gant::tui::Block box;
    box.borders = gant::tui::Borders::All;
    box.border_style = fg(pink);
    box.title = {{{" Content Editor ", fg_bold(pink)}}};
    box.style = {.bg = palette::reset};
    box.render(area, whole);
    TextEditor display(app().wrapped_lines);
    display.set_style(fg(palette::white));
    display.set_cursor_line_style({});
    display.set_cursor_style({.fg = palette::black, .bg = pink});
    display.move_cursor({app().wrap_cursor_row, app().wrap_cursor_col});
    display.render(box.inner(area), whole);
    EXPECT_EQ(kept.text_lines(), whole.text_lines());
    // Besides equal text, an empty diff means every cell's style matches too, including the
    // cursor's.
    EXPECT_TRUE(kept.diff(whole).empty());
  }
}

// The 6-column panel leaves an inner width of 4, so "abcd efgh" wraps to "abcd" and "efgh". Column
// 4 maps to (0, 4), one past the last inner column, so the editor shifts its view one column
// right. That is why "bcd " and "fgh " are shown, with the cursor in the blank cell at x = 4.
TEST_F(ContentWritingTest, ACursorAtTheWidthScrollsTheEditorOneColumn) {
  app().edit_content_editor = TextEditor({"abcd efgh"});
  app().edit_content_editor.move_cursor({0, 4});
  Buffer buf({0, 0, 6, 4});
  content_editor_panel(buf, app(), {0, 0, 6, 4});
  EXPECT_TRUE(same_rows(rows_in(buf, {0, 0, 6, 4}),
                        (std::vector<std::string>{"┌ Con┐", "│bcd │", "│fgh │", "└────┘"})));
  EXPECT_EQ(buf.cell(4, 1).bg, pink);  // the cursor, past the text
  EXPECT_EQ(buf.cell(4, 1).fg, palette::black);
  EXPECT_EQ(buf.cell(1, 1).fg, palette::white);
  EXPECT_FALSE(buf.cell(1, 1).modifier.contains(TextModifier::Underlined));  // no cursor-line style
  EXPECT_EQ(buf.cell(0, 0).fg, pink);
  EXPECT_TRUE(buf.cell(2, 0).modifier.contains(TextModifier::Bold));  // caption
}

// The three hint spans joined by their two-space separators, as hints_line builds them.
const std::string hints = "Ctrl+S: save  Esc: exit  Ctrl+P: toggle preview";

// Each case reopens the item and draws at width 80. When the id names no listed item, the
// particulars come from edit_loaded. Without an id there is no particulars line, so the hints take
// the first row and the second stays blank. A particulars line wider than 80 columns fills both
// header rows, so the hints fall below them and the mark moves to the first line.
TEST_F(ContentWritingTest, HeaderVariants) {
  struct Case {
    const char* name;
    std::string type, title;
    std::optional<std::string> editing_id;
    bool dirty;
    std::vector<std::string> rows;
  } cases[] = {
      {"note",
       "Note",
       "  Plan ",
       "id-1",
       false,
       {"Title: Plan  Type: Note  Created: 09:05", hints}},
      {"blank title",
       "Note",
       "   ",
       "id-1",
       false,
       {"Title: Untitled  Type: Note  Created: 09:05", hints}},
      {"tabs reach their 4-column stops",
       "Note",
       "a\tb\tc",
       "id-1",
       false,
       {"Title: a   b   c  Type: Note  Created: 09:05", hints}},
      {"todo without times: due from the text's fallback",
       "Todo",
       "Plan",
       "id-1",
       false,
       {"Title: Plan  Type: Todo  Created: 09:05  Due: 10:00", hints}},
      {"an item gone from the list: the particulars as loaded",
       "Note",
       "Plan",
       "other",
       true,
       {"Title: Plan  Type: Note  Created: 09:05", "● Unsaved changes  " + hints}},
      {"no editing id", "Note", "Plan", std::nullopt, false, {hints, ""}},
      {"unsaved with the item: the mark leads the hints row",
       "Note",
       "Plan",
       "id-1",
       true,
       {"Title: Plan  Type: Note  Created: 09:05", "● Unsaved changes  " + hints}},
      {"a title that wraps pushes the hints out: the mark leads the first row",
       "Note",
       "A very long title that fills the whole header and more",
       "id-1",
       true,
       {"● Unsaved changes  Title: A very long title that fills the whole header and more",
        "Type: Note  Created: 09:05"}},
  };
  for (const auto& c : cases) {
    open(c.type, c.title);
    app().editing_id = c.editing_id;
    app().dirty = c.dirty;
    std::vector<std::string> want;
    // Buffer rows are always the full width, so the expected text is padded to 80 columns.
    for (const auto& row : c.rows) want.push_back(padded(row, 80));
    EXPECT_EQ(header(80), want) << c.name;
  }
}

// How a save goes is told in place of the hints: that it waits, that Esc stopped it, that it
// failed; other messages leave the hints.
TEST_F(ContentWritingTest, HowASaveGoesIsToldInPlaceOfTheHints) {
  // Only a waiting save, the stopped notice and a failure starting with "✗" replace the hints. Any
  // other status message leaves the hints, with the unsaved mark in front because the text is
  // dirty.
  const std::string waiting = "⏳ Saving: another program holds the board, waiting… (Esc stops)";
  const struct {
    std::string status;
    bool waits;
    std::string row;
  } cases[] = {
      {waiting, true, waiting},
      {std::string(app::save_stopped_notice), false, std::string(app::save_stopped_notice)},
      {"✗ Failed to update item: The board is busy: another program is writing it", false,
       "✗ Failed to update item: The board is busy: another program is writing it"},
      {"Content-only mode: Edit freely, press Esc to exit", false, "● Unsaved changes  " + hints},
  };
  for (const auto& c : cases) {
    open("Note");
    app().dirty = true;
    app().set_status_message(c.status);
    // A callable that does nothing is enough: the header only checks that waiting_save is set.
    if (c.waits) app().waiting_save = [](app::App&) {};
    // Row 1, because the item's particulars take row 0.
    std::string shown = header(80)[1];
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(shown, c.row) << c.status;
    // Cleared so the next case does not still look like a waiting save.
    app().waiting_save = nullptr;
  }
}

TEST_F(ContentWritingTest, HeaderNarrowHintsStillShowTheMark) {
  open("Note");
  // Without an id the hints are the first and only line; at 47 columns they need both rows of a
  // 30-column header.
  app().editing_id.reset();
  app().dirty = true;
  // 30 columns: the hints wrap over both rows, so the mark leads them.
  EXPECT_EQ(header(30), (std::vector<std::string>{padded("● Unsaved changes  Ctrl+S:", 30),
                                                  padded("save  Esc: exit  Ctrl+P:", 30)}));
}

TEST_F(ContentWritingTest, HeaderTodoDueFromItsDueOrStartTime) {
  open("Todo");
  // The header reads the listed copy rather than edit_loaded whenever the id is found, so the
  // times are set on a copy that replaces the list entry.
  BoardListRow item = app().list.items()[0];
  item.start_time = shanghai(2025, 3, 10, 18, 0);
  app().list.replace({item});
  EXPECT_EQ(header(80)[0], padded("Title: Plan  Type: Todo  Created: 09:05  Due: 18:00", 80));
  // With both times set, the due time wins over the start time.
  item.due_time = shanghai(2025, 3, 10, 20, 15);
  app().list.replace({item});
  EXPECT_EQ(header(80)[0], padded("Title: Plan  Type: Todo  Created: 09:05  Due: 20:15", 80));
}

TEST_F(ContentWritingTest, ScreenWithThePreview) {
  open("Todo");
  app().dirty = true;
  // Starting away from 0 makes it visible that drawing the preview resets the scroll to follow the
  // cursor.
  app().editor_preview_scroll = 5;
  Buffer buf = busy_screen(60, 12);
  draw_content_writing(buf, app());

  Canvas want({0, 0, 60, 12});
  want.text(0, 0, "Title: Plan  Type: Todo  Created: 09:05  Due: 10:00");
  want.text(0, 1, "● Unsaved changes  Ctrl+S: save  Esc: exit  Ctrl+P: toggle");
  want.bottom_rule({0, 0, 60, 3});
  // Body 50 % | 1 | 50 % of 60: 30, 1, 29.
  want.box({0, 3, 30, 9}, plain_box, " Content Editor ");
  want.text(1, 4, "# Heading").text(1, 6, "some text here");
  want.text(30, 3, "│");
  want.box({31, 3, 29, 9}, plain_box, " Markdown Preview (press p to hide) ");
  want.text(32, 4, "Heading").text(32, 6, "some text here");
  EXPECT_TRUE(same_rows(rows_in(buf, {0, 0, 60, 12}), want.rows()));
  EXPECT_EQ(app().editor_preview_scroll, 0);  // three lines in a 9-row preview

  EXPECT_EQ(buf.cell(0, 0).fg, palette::white);
  // Column 13 is where "Type" starts, after "Title: Plan" and its two-space gap.
  EXPECT_EQ(buf.cell(13, 0).fg, grey);               // Type
  EXPECT_EQ(buf.cell(41, 0).fg, palette::progress);  // Due
  EXPECT_EQ(buf.cell(0, 1).fg, palette::progress);   // the mark
  // Column 19 is just past "● Unsaved changes  "; the next check, column 44, is 25 columns further
  // on, past "Ctrl+S: save  Esc: exit  ".
  EXPECT_EQ(buf.cell(19, 1).fg, palette::muted);     // Ctrl+S
  EXPECT_EQ(buf.cell(44, 1).fg, grey);               // Ctrl+P
  EXPECT_EQ(buf.cell(0, 2).fg, palette::muted);      // header rule
  EXPECT_EQ(buf.cell(5, 1).bg, palette::reset);
  EXPECT_EQ(buf.cell(30, 3).fg, palette::muted);  // separator
  EXPECT_EQ(buf.cell(31, 3).fg, palette::info);
  EXPECT_EQ(buf.cell(5, 6).bg, pink);      // cursor at (2, 4)
  EXPECT_EQ(buf.cell(30, 8).symbol, " ");  // only the gap's top cell shows "│"
}

TEST_F(ContentWritingTest, WithoutThePreviewTheEditorTakesTheWidth) {
  open("Note");
  app().content_preview = false;
  app().editor_preview_scroll = 5;
  Buffer buf = busy_screen(60, 12);
  draw_content_writing(buf, app());
  Canvas want({0, 0, 60, 12});
  want.text(0, 0, "Title: Plan  Type: Note  Created: 09:05");
  want.text(0, 1, hints);
  want.bottom_rule({0, 0, 60, 3});
  want.box({0, 3, 60, 9}, plain_box, " Content Editor ");
  want.text(1, 4, "# Heading").text(1, 6, "some text here");
  EXPECT_TRUE(same_rows(rows_in(buf, {0, 0, 60, 12}), want.rows()));
  EXPECT_EQ(app().editor_preview_scroll, 5);  // not recomputed without the preview
  // The inner width of 58 fits every line, so the wrapped rows are the text's own lines.
  EXPECT_EQ(app().wrapped_lines, (std::vector<std::string>{"# Heading", "", "some text here"}));
}

}  // namespace
}  // namespace vesk::tui::ui
