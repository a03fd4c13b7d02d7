/*
 * Tests App's state operations through the AppTest fixture: the start state, picker moves at grid
 * edges, popup field order, item loading, the settled dirty flag, guards on writing-mode
 * operations, delete requests and settings rows. The picker tests run tables of MoveCase entries,
 * each setting a cursor, calling one move through a member pointer and checking the cursor and the
 * chosen value together. The expected positions fix the layouts: the type grid has six columns and
 * 18 cells, the status grid two columns and four cells.
 */
#include "vesk/tui/app/app.hpp"

#include <gtest/gtest.h>

#include "vesk/content_utils/content.hpp"
#include "vesk/tui/app/app_test_support.hpp"
#include "vesk/tui/app/pickers.hpp"

namespace vesk::tui::app {
namespace {

using namespace testing;

// A picker cursor moved once.
struct MoveCase {
  // The starting cursor, which may be absent.
  std::optional<std::uint8_t> from;
  void (App::*move)();
  // The expected cursor; the chosen value is checked against it as well.
  std::uint8_t to;
};

TEST_F(AppTest, StartsOnTheBrowseScreenWithRowZeroSelected) {
  const App& a = app();
  EXPECT_EQ(a.mode, AppMode::Browse);
  EXPECT_EQ(a.focus, Focus::List);
  EXPECT_EQ(a.current_tab, 0);
  EXPECT_EQ(a.list_state, (SelectionState{.selected = 0}));
  EXPECT_EQ(a.settings_state, (SelectionState{.selected = 0}));
  EXPECT_EQ(a.edit_status, "Todo");
  EXPECT_TRUE(a.content_preview);
  EXPECT_TRUE(a.transparent_bg);
  EXPECT_FALSE(a.panel_bg || a.circle_unchecked || a.done_to_bottom || a.dirty || a.show_preview);
  EXPECT_EQ(a.im_status.to_string(), "Offline");
  // A new quick-add editor holds one empty line, not zero lines.
  EXPECT_EQ(a.quick_add_editor.lines(), std::vector<std::string>{""});
  EXPECT_FALSE(a.status_message);
}

TEST_F(AppTest, TypePickerMovesStopAtTheGridEdges) {
  // 17 is the last of 18 cells, 12 is in the bottom row since 12 + 6 is not below 18, 4 is in the
  // top row, and an absent cursor acts as 0.
  const std::vector<MoveCase> cases = {
      {17, &App::new_type_right, 17},
      {12, &App::new_type_down, 12},
      {std::nullopt, &App::new_type_left, 0},
      {std::nullopt, &App::new_type_right, 1},
      {std::nullopt, &App::new_type_down, 6},
      {4, &App::new_type_up, 4},
      {11, &App::new_type_up, 5},
      {5, &App::new_type_down, 11},
      {6, &App::new_type_left, 5},
  };
  for (const MoveCase& c : cases) {
    // The picker value is checked too, as each move sets it from the new cursor.
    app().new_type_cursor = c.from;
    (app().*c.move)();
    EXPECT_EQ(app().new_type_cursor, c.to);
    EXPECT_EQ(app().new_type, type_at(c.to));
  }
  // Link ends the top row of six and Image starts the second.
  EXPECT_EQ(type_at(5), BoardDataType::Link);
  EXPECT_EQ(type_at(6), BoardDataType::Image);

  // The edit picker shares the same moves: 4 right gives 5, which is Link.
  app().edit_type_cursor = 4;
  app().edit_type_right();
  EXPECT_EQ(app().edit_type, BoardDataType::Link);
}

TEST_F(AppTest, StatusPickerMovesThroughTheFourStatuses) {
  // Two columns of four cells: 1 down is 3, 2 down stays, 2 up is 0; an absent cursor acts as 0,
  // so down gives 2 and right gives 1.
  const std::vector<MoveCase> cases = {
      {1, &App::status_pick_right, 2},
      {3, &App::status_pick_right, 3},
      {2, &App::status_pick_up, 0},
      {0, &App::status_pick_up, 0},
      {1, &App::status_pick_down, 3},
      {2, &App::status_pick_down, 2},
      {0, &App::status_pick_left, 0},
      {3, &App::status_pick_left, 2},
      {std::nullopt, &App::status_pick_up, 0},
      {std::nullopt, &App::status_pick_down, 2},
      {std::nullopt, &App::status_pick_left, 0},
      {std::nullopt, &App::status_pick_right, 1},
  };
  for (const MoveCase& c : cases) {
    app().status_cursor = c.from;
    (app().*c.move)();
    EXPECT_EQ(app().status_cursor, c.to);
    EXPECT_EQ(app().edit_status, status_grid[c.to]);
  }
}

TEST_F(AppTest, ConfirmingWithoutACursorPicksTodo) {
  app().mode = AppMode::Edit;
  app().status_cursor.reset();
  app().edit_status = "Done";
  app().edit_field = EditField::Status;
  app().confirm_status();
  EXPECT_EQ(app().edit_status, "Todo");
  EXPECT_EQ(app().edit_field, EditField::Content);
  EXPECT_EQ(app().status_message, "Status confirmed");

  app().edit_type_cursor.reset();
  app().edit_type = BoardDataType::Book;
  app().confirm_edit_type();
  EXPECT_EQ(app().edit_type, BoardDataType::Todo);
  EXPECT_EQ(app().status_message, "Type confirmed");

  // In Create mode, next_editor_field walks the create popup instead.
  app().mode = AppMode::Create;
  app().new_type_cursor.reset();
  app().new_type = BoardDataType::Book;
  app().new_field = EditField::Type;
  app().new_type_active = true;
  app().confirm_new_type();
  EXPECT_EQ(app().new_type, BoardDataType::Todo);
  EXPECT_EQ(app().new_field, EditField::Content);
}

TEST_F(AppTest, FieldStepsFollowThePopupOfTheMode) {
  const std::vector<EditField> edit_order = {EditField::Type, EditField::Status, EditField::Content,
                                             EditField::Title};
  app().mode = AppMode::Edit;
  for (EditField expected : edit_order) {
    // Both flags are set before each step, so the checks show that only the flag of the field
    // entered is cleared.
    app().edit_type_active = app().status_active = true;
    app().next_editor_field();
    EXPECT_EQ(app().edit_field, expected);
    EXPECT_EQ(app().edit_type_active, expected != EditField::Type);
    EXPECT_EQ(app().status_active, expected != EditField::Status);
  }
  // Walking back from Title visits the same four fields in reverse.
  for (EditField expected :
       {EditField::Content, EditField::Status, EditField::Type, EditField::Title}) {
    app().prev_editor_field();
    EXPECT_EQ(app().edit_field, expected);
  }

  app().mode = AppMode::Create;
  for (EditField expected : {EditField::Type, EditField::Content, EditField::Title}) {
    app().new_type_active = true;
    app().next_editor_field();
    EXPECT_EQ(app().new_field, expected);
    EXPECT_EQ(app().new_type_active, expected != EditField::Type);
  }
  // Status is not part of the create popup and steps to Title.
  app().new_field = EditField::Status;
  app().next_editor_field();
  EXPECT_EQ(app().new_field, EditField::Title);

  // Browse mode steps neither popup.
  app().mode = AppMode::Browse;
  app().next_editor_field();
  EXPECT_EQ(app().new_field, EditField::Title);
  EXPECT_EQ(app().edit_field, EditField::Title);
}

TEST_F(AppTest, LoadingAnItemFillsTheEditFields) {
  BoardListRow item;
  item.id = "id-1";
  // The carriage return and the final line feed are both dropped.
  item.title = "first\r\nsecond\n";
  item.type_name = "Unknown";
  // Blocked keeps its text while its cursor lands on 0.
  item.status = "Blocked";
  item.content = content_utils::markdown_to_document_json(std::nullopt, "- a\n- b");
  app().edit_field = EditField::Content;
  app().status_active = app().edit_type_active = true;
  app().editor_preview_scroll = 9;
  app().dirty = true;
  app().load_item_into_editor(item);

  EXPECT_EQ(app().edit_title_editor.lines(), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(app().edit_content_editor.lines(), (std::vector<std::string>{"- a", "- b"}));
  EXPECT_EQ(app().edit_loaded, item);
  EXPECT_FALSE(app().dirty);
  EXPECT_EQ(app().edit_type, BoardDataType::Todo);
  EXPECT_EQ(app().edit_type_cursor, 0);
  EXPECT_EQ(app().edit_status, "Blocked");
  EXPECT_EQ(app().status_cursor, 0);
  EXPECT_EQ(app().editing_id, "id-1");
  EXPECT_EQ(app().edit_field, EditField::Title);
  EXPECT_FALSE(app().status_active || app().edit_type_active);
  EXPECT_EQ(app().editor_preview_scroll, 0);
  // Loading opens nothing.
  EXPECT_EQ(app().mode, AppMode::Browse);
  EXPECT_FALSE(app().show_edit_popup);

  // An empty title still gives one empty line; Link and Archived sit at cursors 5 and 3.
  item.title = "";
  item.type_name = "Link";
  item.status = "Archived";
  app().load_item_into_editor(item);
  EXPECT_EQ(app().edit_title_editor.lines(), std::vector<std::string>{""});
  EXPECT_EQ(app().edit_type_cursor, 5);
  EXPECT_EQ(app().status_cursor, 3);
}

TEST_F(AppTest, DirtyIsATextOtherThanTheOneLoadedOnceSettled) {
  BoardListRow item;
  item.id = "id-1";
  item.content = content_utils::markdown_to_document_json(std::nullopt, "line");
  app().load_item_into_editor(item);
  // Content writing sends keys to the content editor whatever field is focused.
  app().mode = AppMode::ContentOnly;

  // A cursor move changes no text, so it returns false and settles as clean.
  EXPECT_FALSE(app().editor_input(right));
  app().settle_dirty();
  EXPECT_FALSE(app().dirty);
  EXPECT_TRUE(app().editor_input(KeyEvent::character(U'!')));
  app().settle_dirty();
  EXPECT_TRUE(app().dirty);
  // Deleting the typed character restores the loaded text, so dirty drops back.
  EXPECT_TRUE(app().editor_input(backspace));
  app().settle_dirty();
  EXPECT_FALSE(app().dirty);

  // Keys and a paste in a row count once they are settled; taking them back leaves it clean.
  EXPECT_TRUE(app().editor_input(KeyEvent::character(U'?')));
  EXPECT_TRUE(app().editor_paste("\nmore"));
  // dirty does not change until settle_dirty runs.
  EXPECT_FALSE(app().dirty);
  app().settle_dirty();
  EXPECT_TRUE(app().dirty);
  // Six backspaces undo both: four for "more", one for the line break and one for "?".
  for (int i = 0; i < 6; ++i) app().editor_input(backspace);
  app().settle_dirty();
  EXPECT_FALSE(app().dirty);

  // White space at the end of either side does not count.
  item.content += "\n \u3000\u2029";
  app().load_item_into_editor(item);
  EXPECT_FALSE(app().editor_input(right));
  app().settle_dirty();
  EXPECT_FALSE(app().dirty);

  // Opening changes nothing, whatever form the content is stored in.
  for (const char* content :
       {"line", R"({"document":{"type":"page","children":[{"type":"toggle","data":{}}]}})"}) {
    item.content = content;
    app().load_item_into_editor(item);
    EXPECT_FALSE(app().editor_input(right));
    app().settle_dirty();
    EXPECT_FALSE(app().dirty) << content;
  }

  // Keys for the title field leave it alone.
  app().load_item_into_editor(item);
  // After loading, focus is on Title, so this key goes to the title editor and dirty stays false.
  app().mode = AppMode::Edit;
  app().show_edit_popup = true;
  EXPECT_TRUE(app().editor_input(KeyEvent::character(U'x')));
  app().settle_dirty();
  EXPECT_FALSE(app().dirty);
  EXPECT_EQ(app().edit_title_editor.lines(), std::vector<std::string>{"x"});
}

TEST_F(AppTest, WritingModeOperationsActOnlyWhereTheyApply) {
  // Without an edited item and outside content writing, all three do nothing and set no message.
  app().leave_content_mode();
  app().discard_changes();
  app().enter_content_mode();
  EXPECT_FALSE(app().status_message);
  EXPECT_EQ(app().mode, AppMode::Browse);

  app().toggle_editor_preview();
  EXPECT_EQ(app().status_message, "Preview hidden");
  app().toggle_editor_preview();
  EXPECT_EQ(app().status_message, "Preview showing");

  app().editing_id = "id";
  app().show_edit_popup = true;
  app().content_preview = false;
  app().editor_preview_scroll = 4;
  app().enter_content_mode();
  EXPECT_EQ(app().mode, AppMode::ContentOnly);
  EXPECT_FALSE(app().show_edit_popup);
  EXPECT_TRUE(app().content_preview);
  EXPECT_EQ(app().editor_preview_scroll, 0);
  EXPECT_EQ(app().edit_field, EditField::Content);

  // Leaving keeps dirty and the edited id.
  app().dirty = true;
  app().leave_content_mode();
  EXPECT_EQ(app().mode, AppMode::Browse);
  EXPECT_TRUE(app().dirty);
  EXPECT_EQ(app().editing_id, "id");
  EXPECT_EQ(app().status_message, "Returned to list");
}

TEST_F(AppTest, DeleteRequestsNameTheTrimmedTitleOrUntitled) {
  // A blank title and one with surrounding spaces; an id that no loaded item has is also named
  // Untitled.
  store("   ");
  store(" Report ", BoardDataType::Todo, test_now + 1);
  reload_items(app());
  const auto rows = stored();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {rows[0].id, "Report"}, {rows[1].id, "Untitled"}, {"gone", "Untitled"}};
  for (const auto& [id, title] : cases) {
    app().selected_id = id;
    app().request_delete();
    EXPECT_TRUE(app().show_delete_confirm);
    EXPECT_EQ(app().pending_delete_id, id);
    EXPECT_EQ(app().pending_delete_title, title);
  }
  app().cancel_delete();
  // With the new popup open, a request is ignored.
  app().show_new_popup = true;
  app().request_delete();
  EXPECT_FALSE(app().show_delete_confirm);
}

TEST_F(AppTest, SettingsRowsFollowTheDisplaySettings) {
  EXPECT_EQ(app().settings_rows()[0].value, "On (use terminal colors)");
  const std::vector<std::pair<std::string_view, std::string_view>> toggled = {
      {"Transparent background", "Off (paint app background)"},
      {"Panel background", "On (subtle panel fill)"},
      {"Unchecked symbol", "Circle (○)"},
      {"Move done tasks to bottom", "On (done tasks at bottom)"},
  };
  // Each row is toggled once from its default, so each value shown is the opposite of its start.
  for (std::size_t row = 0; row < toggled.size(); ++row) {
    app().settings_state.selected = row;
    app().toggle_setting();
    EXPECT_EQ(app().settings_rows()[row].label, toggled[row].first);
    EXPECT_EQ(app().settings_rows()[row].value, toggled[row].second);
  }
  EXPECT_EQ(app().status_message, "Settings updated");
  // From the last row, down wraps to 0.
  app().settings_cursor_down();
  EXPECT_EQ(app().settings_state.selected, 0u);
}

}  // namespace
}  // namespace vesk::tui::app
