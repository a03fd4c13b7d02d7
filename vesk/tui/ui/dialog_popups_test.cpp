// Help, delete confirmation, unsaved changes and settings, drawn over a screen of "x" so the
// erased rectangle shows.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "gant/tui/layout.hpp"
#include "vesk/tui/app/app_test_support.hpp"
#include "vesk/tui/ui/delete_confirmation.hpp"
#include "vesk/tui/ui/deleted_elsewhere_popup.hpp"
#include "vesk/tui/ui/frame.hpp"
#include "vesk/tui/ui/help_popup.hpp"
#include "vesk/tui/ui/palette.hpp"
#include "vesk/tui/ui/popup_snapshot_test_support.hpp"
#include "vesk/tui/ui/popups.hpp"
#include "vesk/tui/ui/settings_popup.hpp"
#include "vesk/tui/ui/unsaved_changes_popup.hpp"

namespace vesk::tui::ui {
namespace {

using gant::tui::Buffer;
using gant::tui::Rect;

// Tests that need state use app(), the App this fixture supplies; each sets the flags and fields
// the popup reads before drawing.
class PopupTest : public app::testing::AppTest {};

// Short names for the two colours the help and delete texts are checked against.
const TermColor pink = palette::accent;
const TermColor grey = palette::secondary;

// The help text, one row per line where nothing wraps.
const std::vector<std::string> help_lines = {
    "Kelto - Board Data Manager",
    "",
    "Navigation:",
    "• Tab / Shift+Tab: Move focus between panels",
    "• /: Focus Quick Add",
    "• Arrow keys: Navigate items",
    "• Right Arrow: Open preview",
    "• ← →: Switch between types (tabs)",
    "",
    "Actions:",
    "• n: Create new item",
    "• e: Edit selected item",
    "• i: Content-only writing mode for selected row",
    "• Ctrl+P: Toggle preview while writing",
    "• x: Check / uncheck todo (Todo tab)",
    "• d: Delete selected item (confirm)",
    "• c: Copy selected item content",
    "",
    "Type Switching:",
    "• s: Cycle through types",
    "• ← →: Switch between types in tabs",
    "",
    "General:",
    "• h: Toggle this help",
    "• q: Quit",
};

// At 100 × 40 the help box is 60 × 32 at (20, 4): (100 - 60) / 2 = 20 and (40 - 32) / 2 = 4, so
// every help line fits on one row.
TEST(HelpPopup, ShowsTheWholeTextWhenItFits) {
  Buffer buf = busy_screen(100, 40);
  draw_help_popup(buf);
  const Rect area{20, 4, 60, 32};
  EXPECT_TRUE(same_rows(rows_in(buf, area), box_rows(plain_box, " Help ", 60, 32, help_lines)));

  // Just outside, the screen is untouched.
  EXPECT_EQ(buf.cell(19, 4).symbol, "x");
  // Column 80 and row 36 are the first cells past the box's right and bottom edges, 20 + 60 and 4
  // + 32.
  EXPECT_EQ(buf.cell(80, 35).symbol, "x");
  EXPECT_EQ(buf.cell(20, 36).symbol, "x");

  const auto& corner = buf.cell(20, 4);
  EXPECT_EQ(corner.fg, pink);
  EXPECT_EQ(corner.bg, palette::reset);  // erased: never the panel fill
  // The title begins at 22: the corner takes 20 and the leading space of " Help " takes 21.
  const auto& title = buf.cell(22, 4);   // "H"
  EXPECT_EQ(title.fg, pink);
  EXPECT_TRUE(title.modifier.contains(TextModifier::Bold));
  EXPECT_FALSE(
      buf.cell(30, 4).modifier.contains(TextModifier::Bold));  // the border after the title
  // The help text has no padding: its first letter sits right inside the border at column 21.
  const auto& letter = buf.cell(21, 5);                        // "K"
  EXPECT_EQ(letter.fg, grey);
  EXPECT_EQ(letter.bg, palette::reset);
  EXPECT_EQ(buf.cell(70, 20).bg, palette::reset);  // blank inner cell, erased
}

// At 80 × 24 the box is 48 × 20 at (16, 2), which leaves 46 inner columns and 18 inner rows.
TEST(HelpPopup, WrapsLongLinesAndCutsTheTextAtTheBottomBorder) {
  Buffer buf = busy_screen(80, 24);
  draw_help_popup(buf);
  // 46 columns inside: the longest line wraps once; 18 rows show up to "• c: Copy ...".
  std::vector<std::string> text = help_lines;
  // The too-long line breaks before its last word, so "row" moves to a row of its own and the
  // expected text gains one line.
  const auto longest = std::ranges::find(text, "• i: Content-only writing mode for selected row");
  ASSERT_NE(longest, text.end());
  *longest = "row";
  text.insert(longest, "• i: Content-only writing mode for selected");
  // 18 is the 20 rows less the two borders; the extra wrapped row pushes the remaining lines
  // behind the bottom border.
  text.resize(18);
  EXPECT_TRUE(
      same_rows(rows_in(buf, {16, 2, 48, 20}), box_rows(plain_box, " Help ", 48, 20, text)));
}

// The pending title's leading spaces and trailing newline are trimmed before it follows "Item: ".
// At 100 × 40 the box is 60 × 12 at (20, 14). Its text starts at (22, 16), one border cell and one
// blank cell in from the top-left corner.
TEST_F(PopupTest, DeleteConfirmation_NamesTheItemAndOffersBothAnswers) {
  app().show_delete_confirm = true;
  app().pending_delete_title = "  Buy milk \n";
  Buffer buf = busy_screen(100, 40);
  draw_delete_confirmation(buf, app());
  EXPECT_TRUE(same_rows(
      rows_in(buf, {20, 14, 60, 12}),
      box_rows(rounded_box, " Delete? ", 60, 12,
               {"Item: Buy milk", "", "Enter / y to delete", "Esc / n to cancel"}, 1, 1)));

  const auto& border = buf.cell(20, 14);
  EXPECT_EQ(border.fg, palette::error);
  EXPECT_EQ(border.bg, palette::reset);  // no panel fill while panel_bg is off
  EXPECT_TRUE(buf.cell(22, 14).modifier.contains(TextModifier::Bold));  // "D" of the title
  // The positions follow from the text origin (22, 16). "Item: " is six cells, so the name starts
  // at 28. The Enter line is two rows below at 18: "/" at 28, "y" at 30 and "to" at 32. The Esc
  // line is at 19 with its "n" at 28.
  struct Expect {
    std::uint16_t x, y;
    TermColor fg;
    bool bold;
  } cells[] = {
      {22, 16, grey, false},             // "I" of Item
      {26, 16, grey, false},             // ":" takes the paragraph's colour
      {28, 16, palette::white, true},    // "B" of the name
      {22, 18, palette::success, true},  // "E" of Enter
      {28, 18, palette::muted, false},   // "/"
      {30, 18, palette::success, true},  // "y"
      {32, 18, grey, false},             // "t" of "to delete"
      {22, 19, palette::muted, true},    // "E" of Esc
      {28, 19, palette::muted, true},    // "n"
  };
  // Each failure message carries the cell's coordinates, so the wrong cell can be found.
  for (const auto& c : cells) {
    EXPECT_EQ(buf.cell(c.x, c.y).fg, c.fg) << c.x << "," << c.y;
    EXPECT_EQ(buf.cell(c.x, c.y).modifier.contains(TextModifier::Bold), c.bold)
        << c.x << "," << c.y;
  }
}

// The 70-character title ends in a two-byte é. Only its first 60 characters follow "Item: ": 56
// a's and "bcde". At 120 × 36 the box is 72 wide at column 24, and its text row is 15 (13 + border
// + blank row). The text is padded to 68, which is 72 less two borders and two blank columns.
TEST_F(PopupTest, DeleteConfirmation_ShowsTheFirstSixtyCharactersOrThisItem) {
  app().panel_bg = true;
  const std::string long_title = std::string(56, 'a') + "bcdefghijklmn\xC3\xA9";  // 70 characters
  app().pending_delete_title = long_title;
  Buffer wide = busy_screen(120, 36);
  draw_delete_confirmation(wide, app());
  EXPECT_EQ(rows_in(wide, {24, 15, 72, 1})[0],
            "│ " + padded("Item: " + std::string(56, 'a') + "bcde", 68) + " │");
  EXPECT_EQ(wide.cell(24, 13).bg, palette::panel);  // the whole box takes the panel fill
  EXPECT_EQ(wide.cell(60, 17).bg, palette::panel);

  // With no pending title the item is named "this item".
  app().pending_delete_title.reset();
  // At 80 × 24 the box is 48 × 8 at (16, 8): (80 - 48) / 2 = 16 and (24 - 8) / 2 = 8.
  Buffer small = busy_screen(80, 24);
  draw_delete_confirmation(small, app());
  EXPECT_TRUE(same_rows(
      rows_in(small, {16, 8, 48, 8}),
      box_rows(rounded_box, " Delete? ", 48, 8,
               {"Item: this item", "", "Enter / y to delete", "Esc / n to cancel"}, 1, 1)));
}

// At 80×24 and larger the question and every answer show inside the box, which stays centred.
TEST_F(PopupTest, QuestionPopups_AnswersShowOnSmallScreens) {
  app().pending_delete_title = "Buy milk";
  // Each popup is paired with lines that must appear somewhere on the screen, so the check holds
  // at any size without fixed coordinates.
  struct Popup {
    const char* name;
    void (*draw)(Buffer&, const app::App&);
    std::vector<std::string_view> lines;
  } popups[] = {
      {"delete",
       draw_delete_confirmation,
       {"Item: Buy milk", "Enter / y to delete", "Esc / n to cancel"}},
      {"unsaved",
       draw_unsaved_changes_popup,
       {"You have unsaved changes!", "y - Save changes and exit", "n - Discard changes and exit",
        "Esc - Cancel and continue editing"}},
      {"deleted elsewhere",
       draw_deleted_elsewhere_popup,
       {"Not saved: the item was deleted elsewhere.", "s - Save it as a new item",
        "n - Leave without saving it", "Esc - Cancel and continue writing"}},
  };
  for (const Popup& popup : popups) {
    // The smallest size, 80 × 24, is checked along with an odd height, 25, and two larger screens.
    for (const auto& [width, height] : {std::pair{80, 24}, {80, 25}, {100, 28}, {120, 40}}) {
      SCOPED_TRACE(fmt::format("{} at {}x{}", popup.name, width, height));
      Buffer buf =
          busy_screen(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
      popup.draw(buf, app());
      std::vector<std::string> rows = buf.text_lines();
      for (const std::string_view line : popup.lines) {
        EXPECT_TRUE(std::ranges::any_of(rows, [&](const std::string& row) {
          return row.find(line) != std::string::npos;
        })) << line;
      }
      // The box's top row holds its rounded top-left corner ╭ and its bottom row the bottom-left
      // ╰.
      const auto top = std::ranges::find_if(
          rows, [](const std::string& row) { return row.find("\u256D") != std::string::npos; });
      const auto bottom = std::ranges::find_if(
          rows, [](const std::string& row) { return row.find("\u2570") != std::string::npos; });
      // The rows above the box and the rows below it may differ by at most one, so an odd
      // leftover, as at height 25, still counts as centred.
      EXPECT_LE(std::abs((top - rows.begin()) - (rows.end() - 1 - bottom)), 1);
    }
  }
}

// At 100 × 40 this box is 65 × 13 at (17, 14). Its text starts at (19, 16) with a blank line, so
// the warning is on row 17 and the question on 19.
TEST_F(PopupTest, UnsavedChangesPopup_ShowsTheQuestionAndTheThreeChoices) {
  Buffer buf = busy_screen(100, 40);
  draw_unsaved_changes_popup(buf, app());
  EXPECT_TRUE(same_rows(rows_in(buf, {17, 14, 65, 13}),
                        box_rows(rounded_box, " Unsaved Changes ", 65, 13,
                                 {"", "You have unsaved changes!", "", "What do you want to do?",
                                  "", "y - Save changes and exit", "n - Discard changes and exit",
                                  "Esc - Cancel and continue editing"},
                                 1, 1)));
  EXPECT_EQ(buf.cell(17, 14).fg, palette::progress);
  EXPECT_EQ(buf.cell(19, 17).fg, palette::progress);  // the warning, bold
  EXPECT_TRUE(buf.cell(19, 17).modifier.contains(TextModifier::Bold));
  // Column 24 is 19 + "What ", the "d" of "do".
  EXPECT_EQ(buf.cell(24, 19).fg, grey);  // "do you..." has the paragraph's colour
  // Row 21 is "y - Save changes and exit": the key at 19, the dash at 21 and the verb at 23 each
  // have their own colour.
  EXPECT_EQ(buf.cell(19, 21).fg, palette::success);
  EXPECT_EQ(buf.cell(21, 21).fg, palette::muted);
  EXPECT_EQ(buf.cell(23, 21).fg, palette::white);
  EXPECT_EQ(buf.cell(19, 22).fg, palette::error);
  EXPECT_EQ(buf.cell(19, 23).fg, palette::info);
  // Row 20 is a blank line inside the box; with panel_bg off it keeps the reset background.
  EXPECT_EQ(buf.cell(30, 20).bg, palette::reset);
}

// At 80 × 9 the box is 52 × 9 at (14, 0) and fills the whole height. Its 9 - 2 borders - 2 blank
// rows = 5 text rows show only the first five lines, so every answer falls behind the border.
TEST_F(PopupTest, UnsavedChangesPopup_ATerminalTooShortCutsTheAnswersAtTheBottomBorder) {
  app().panel_bg = true;
  Buffer buf = busy_screen(80, 9);
  draw_unsaved_changes_popup(buf, app());
  EXPECT_TRUE(same_rows(
      rows_in(buf, {14, 0, 52, 9}),
      box_rows(rounded_box, " Unsaved Changes ", 52, 9,
               {"", "You have unsaved changes!", "", "What do you want to do?", ""}, 1, 1)));
  EXPECT_EQ(buf.cell(30, 4).bg, palette::panel);
}

// A tab in a title reaches its next 4-column stop, as in the list, instead of vanishing.
TEST_F(PopupTest, DeleteConfirmation_ExpandsTabsInTheTitle) {
  // Tab stops are counted within the title, not after "Item: ". "a" takes title column 0 and the
  // tab fills 1 to 3. "b" lands on 4, the next tab fills 5 to 7, and "c" lands on 8.
  app().pending_delete_title = "a\tb\tc";
  Buffer buf = busy_screen(100, 40);
  draw_delete_confirmation(buf, app());
  EXPECT_EQ(rows_in(buf, {22, 16, 20, 1})[0], padded("Item: a   b   c", 20));
}

// The settings list at 160 × 40: wide enough for every row.
TEST_F(PopupTest, SettingsPopup_ListsTheSettingsBesideTheControls) {
  // Row 1 is selected and the list has the focus, so the settings border takes the accent and the
  // second row is highlighted.
  app().show_settings = true;
  app().focus = app::Focus::List;
  app().settings_state.selected = 1;
  // At 160 × 40 the popup spans columns 32 to 127: settings 52 wide, a blank one-column gap at 84,
  // then controls 43 wide at 85.
  Buffer buf = busy_screen(160, 40);
  draw_settings_popup(buf, app());
  EXPECT_TRUE(same_rows(
      rows_in(buf, {32, 10, 52, 20}),
      box_rows(rounded_box, " Settings ", 52, 20,
               {"Transparent background  On (use terminal colors)",
                "Panel background  Off (fully transparent)", "Unchecked symbol  Square (□)",
                "Move done tasks to bottom  Off (default sorting)"},
               1)));
  // The gap column between the two boxes is blank over all 20 rows.
  EXPECT_TRUE(same_rows(rows_in(buf, {84, 10, 1, 20}), std::vector<std::string>(20, " ")));
  EXPECT_TRUE(
      same_rows(rows_in(buf, {85, 10, 43, 20}),
                box_rows(rounded_box, " Controls ", 43, 20,
                         {"Up/Down: select", "Enter/Left/Right: toggle", "Esc: save & exit"}, 1)));

  EXPECT_EQ(buf.cell(32, 10).fg, pink);            // focus List
  EXPECT_EQ(buf.cell(34, 10).fg, palette::white);  // "S" of the title
  EXPECT_TRUE(buf.cell(34, 10).modifier.contains(TextModifier::Bold));
  EXPECT_EQ(buf.cell(34, 11).fg, palette::white);   // label
  EXPECT_EQ(buf.cell(58, 11).fg, grey);             // value
  // The text starts at 34 on row 11 (border plus one blank column, and no blank row), so selected
  // row 1 is row 12. Its highlight runs over the 48 inner columns from 34 to 81.
  for (const std::uint16_t x : {34, 50, 60, 81}) {  // the selected row, over its whole width
    EXPECT_EQ(buf.cell(x, 12).fg, palette::black) << x;
    EXPECT_EQ(buf.cell(x, 12).bg, pink) << x;
    EXPECT_TRUE(buf.cell(x, 12).modifier.contains(TextModifier::Bold)) << x;
  }
  EXPECT_EQ(buf.cell(33, 12).bg, palette::reset);  // the padding is not highlighted
  EXPECT_EQ(buf.cell(85, 10).fg, palette::muted);
  EXPECT_EQ(buf.cell(87, 10).fg, grey);  // "C" of Controls
  EXPECT_EQ(buf.cell(87, 11).fg, grey);
}

TEST_F(PopupTest, SettingsPopup_BorderFollowsTheFocusAndNarrowRowsAreCut) {
  // The focus is on Preview, so the settings border is muted. panel_bg and circle_unchecked change
  // the values shown: "On (" and "Circ".
  app().focus = app::Focus::Preview;
  app().panel_bg = true;
  app().circle_unchecked = true;
  app().settings_state.selected.reset();
  // At 80 × 24: settings 26 × 12 at (16, 6), the gap at 42, controls 21 wide at 43. Each row is
  // cut to 26 - 4 = 22 columns.
  Buffer buf = busy_screen(80, 24);
  draw_settings_popup(buf, app());
  EXPECT_TRUE(same_rows(rows_in(buf, {16, 6, 26, 12}),
                        box_rows(rounded_box, " Settings ", 26, 12,
                                 {"Transparent background", "Panel background  On (",
                                  "Unchecked symbol  Circ", "Move done tasks to bot"},
                                 1)));
  EXPECT_TRUE(same_rows(rows_in(buf, {43, 6, 21, 12}),
                        box_rows(rounded_box, " Controls ", 21, 12,
                                 {"Up/Down: select", "Enter/Left/Right:", "Esc: save & exit"}, 1)));
  EXPECT_EQ(buf.cell(16, 6).fg, palette::muted);  // focus elsewhere
  EXPECT_EQ(buf.cell(20, 7).bg, palette::panel);  // no selection: no highlight
  // The gap column keeps the reset background even with panel_bg on.
  EXPECT_EQ(buf.cell(42, 8).bg, palette::reset);  // the gap column
  EXPECT_EQ(buf.cell(44, 8).bg, palette::panel);
}

// At 100 × 40 help covers rows 4 to 35, settings 10 to 29 and delete 14 to 25, all from column 20.
// The cells checked show help under settings and delete under settings.
TEST_F(PopupTest, Popups_AreDrawnInTheirFixedOrder) {
  app().show_help = true;
  app().show_settings = true;
  app().show_delete_confirm = true;
  Buffer buf = busy_screen(100, 40);
  draw_popups(buf, app());
  // Settings (rows 10-29) hides delete (rows 14-25); help shows above and below them.
  EXPECT_EQ(buf.cell(20, 4).symbol, "┌");
  EXPECT_EQ(buf.cell(20, 10).symbol, "╭");
  EXPECT_EQ(buf.cell(20, 29).symbol, "╰");
  EXPECT_EQ(buf.cell(20, 30).symbol, "│");

  // Unsaved spans columns 17 to 81 and delete 20 to 79. On row 14, delete's corners would show at
  // 20 and 79 if delete came last; instead unsaved's border covers them.
  app().show_settings = false;
  app().show_unsaved_confirm = true;
  Buffer over = busy_screen(100, 40);
  draw_popups(over, app());
  EXPECT_EQ(over.cell(17, 14).symbol, "╭");  // unsaved (columns 17-81) over delete (20-79)
  EXPECT_EQ(over.cell(79, 14).symbol, "─");
  EXPECT_EQ(over.cell(81, 14).symbol, "╮");
}

TEST_F(PopupTest, Popups_TheScreenDrawsThemOverTheMainScreen) {
  // No busy screen here: the main screen is drawn first and the settings box lands on it, its
  // corner at (20, 10).
  Screen screen;
  Buffer buf({0, 0, 100, 40});
  app().show_settings = true;
  screen.draw(buf, app());
  EXPECT_EQ(buf.cell(20, 10).symbol, "╭");
  EXPECT_EQ(buf.cell(22, 11).symbol, "T");  // "Transparent background", inside the padding

  app().show_settings = false;
  app().mode = app::AppMode::ContentOnly;  // no item: the hints take the first header row
  // The same buffer is drawn again with the popup off and ContentOnly mode; the header hints and
  // the editor panel now fill those cells.
  screen.draw(buf, app());
  EXPECT_EQ(rows_in(buf, {0, 0, 12, 1})[0], "Ctrl+S: save");
  EXPECT_EQ(buf.cell(0, 3).symbol, "┌");  // the editor panel where the main screen was
}

}  // namespace
}  // namespace vesk::tui::ui
