/*
 * Checks the keyboard dispatcher by pressing key sequences on an AppHarness and comparing the App
 * afterwards. Most tests are tables of KeyCase handed to run. For each case, run builds a fresh
 * harness, applies the setup, records each stored item's id by title, presses the keys, and
 * compares focus, mode, open popups, the status message and the stored titles with Expected.
 * Setups such as three_todos, dirty_writing and deleted_while_open build the starting states. The
 * HandleInput tests call handle_input directly with batches of events to cover pastes, release
 * events, quitting in mid-batch and the deadline.
 */
#include "vesk/tui/app/key_dispatch.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "vesk/config/config.hpp"
#include "vesk/content_utils/content.hpp"
#include "vesk/tui/app/app_test_support.hpp"

namespace vesk::tui::app {
namespace {

using namespace testing;

// The open popups, in drawing order.
std::string popups(const App& app) {
  // Names the shown flags in a fixed order, joined by single spaces: the delete question over the
  // settings reads "delete settings", and nothing open gives "".
  std::string open;
  const std::pair<bool, const char*> flags[] = {{app.show_help, "help"},
                                                {app.show_new_popup, "new"},
                                                {app.show_edit_popup, "edit"},
                                                {app.show_delete_confirm, "delete"},
                                                {app.show_unsaved_confirm, "unsaved"},
                                                {app.show_deleted_elsewhere, "deleted elsewhere"},
                                                {app.show_settings, "settings"}};
  for (const auto& [shown, name] : flags) {
    if (!shown) continue;
    if (!open.empty()) open += ' ';
    open += name;
  }
  return open;
}

// The defaults describe an untouched main screen: list focus, Browse, nothing open and no status
// message at all, since an empty status optional is compared as expecting none.
struct Expected {
  Focus focus = Focus::List;
  AppMode mode = AppMode::Browse;
  std::string popups = {};
  std::optional<std::string> status =
      {};  // "{title}" stands for the id of the item stored with that title
  std::optional<std::vector<std::string>> stored = {};  // titles, newest first; absent: as set up
  // Extra checks, run last with the App and the harness.
  std::function<void(const App&, AppHarness&)> also = {};
};

// One table row: a name for the trace, an optional setup, the keys to press and the state expected
// after them.
struct KeyCase {
  std::string name;
  std::function<void(AppHarness&)> setup;
  Keys keys;
  Expected expected;
};

// "one", "two" and "three" on the Todo tab, "three" newest and selected.
void three_todos(AppHarness& h) {
  h.store("one", BoardDataType::Todo, test_now - 3);
  h.store("two", BoardDataType::Todo, test_now - 2);
  h.store("three", BoardDataType::Todo, test_now - 1);
  reload_items(h.app());
}

// Content writing on "three" with one character typed, and Esc pressed.
void dirty_writing(AppHarness& h) {
  three_todos(h);
  // i opens writing on the selected item and x types into it, so Esc, with `dirty` set, brings up
  // the unsaved-changes question.
  h.press({U"ix", esc});
}

// Each case gets its own harness, so no state carries over from one case to the next.
void run(const std::vector<KeyCase>& cases) {
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    if (c.setup) c.setup(h);
    std::map<std::string, std::string> ids;
    // Ids are read before the keys, so a status naming an item the keys delete can still be
    // resolved. With two equal titles, the later row wins.
    for (const BoardData& row : h.stored()) ids[row.title] = row.id;
    const auto titles_before = h.stored_titles();

    h.press(c.keys);

    const App& app = h.app();
    EXPECT_EQ(app.focus, c.expected.focus);
    EXPECT_EQ(app.mode, c.expected.mode);
    EXPECT_EQ(popups(app), c.expected.popups);
    std::optional<std::string> status = c.expected.status;
    if (status) {
      for (const auto& [title, id] : ids) {
        const std::string marker = "{" + title + "}";
        // Only the first occurrence of each marker is replaced.
        if (auto at = status->find(marker); at != std::string::npos)
          status->replace(at, marker.size(), id);
      }
    }
    EXPECT_EQ(app.status_message, status);
    // Without an expected list, the keys must leave the stored titles unchanged.
    EXPECT_EQ(h.stored_titles(), c.expected.stored.value_or(titles_before));
    if (c.expected.also) c.expected.also(app, h);
  }
}

// Builds a vector from a brace list, so editor lines and titles compare as one type.
std::vector<std::string> lines(std::initializer_list<std::string> l) { return l; }

// The status set by /, which the later quick-add keys mostly leave in place.
constexpr auto quick_add_focused = "Quick Add focused: type and press Enter";

TEST(HandleKey, QuickAddLine) {
  run({
      {"Enter stores the line as a Todo; the highlight and the keys move to it",
       three_todos,
       {U"/", U"Buy milk", enter},
       {.status = "✓ Added: Buy milk",
        .stored = lines({"Buy milk", "three", "two", "one"}),
        .also =
            [](const App& app, AppHarness& h) {
              // The line is emptied after a submit.
              EXPECT_EQ(app.quick_add_editor.lines(), lines({""}));
              EXPECT_EQ(app.list_state.selected, 0u);
              EXPECT_EQ(app.selected_id, h.stored()[0].id);
              // The preview is rebuilt for the new item, with its title as a heading.
              EXPECT_TRUE(app.preview->starts_with("# Buy milk\n"));
            }}},
      {"a blank line only moves the focus and keeps its text",
       three_todos,
       {U"/", U"   ", enter},
       {.status = quick_add_focused,
        .also = [](const App& app,
                   AppHarness&) { EXPECT_EQ(app.quick_add_editor.lines(), lines({"   "})); }}},
      {"the status shows the first 60 characters; the title is stored whole",
       nullptr,
       {U"/", std::u32string(70, U'x'), enter},
       {.status = "✓ Added: " + std::string(60, 'x'), .stored = lines({std::string(70, 'x')})}},
      {"Tab moves to the tab bar and clears the selection",
       three_todos,
       {U"/", tab},
       {.focus = Focus::Tabs,
        .status = quick_add_focused,
        .also = [](const App& app, AppHarness&) { EXPECT_EQ(app.list_state, SelectionState{}); }}},
      {"Shift+Tab moves back to the list while the preview is hidden",
       three_todos,
       {U"/", shift_tab},
       {.status = quick_add_focused}},
      {"Esc empties the line and returns to the list",
       three_todos,
       {U"/", U"ab", esc},
       {.status = quick_add_focused,
        .also = [](const App& app,
                   AppHarness&) { EXPECT_EQ(app.quick_add_editor.lines(), lines({""})); }}},
      {"Left moves the cursor and switches to the previous tab",
       three_todos,
       {U"/", U"ab", left},
       {.focus = Focus::QuickAdd,
        .status = "Switched to 其他",
        .also =
            [](const App& app, AppHarness&) {
              // "ab" puts the cursor at 2 and Left moves it to 1. The same key, passed on by the
              // editor, switches from tab 0 to tab 17.
              EXPECT_EQ(app.quick_add_editor.cursor().col, 1u);
              EXPECT_EQ(app.current_tab, 17);
            }}},
      {"Right moves the cursor and switches to the next tab",
       three_todos,
       {U"/", U"ab", home, right},
       {.focus = Focus::QuickAdd,
        .status = "Switched to 思考",
        .also = [](const App& app,
                   AppHarness&) { EXPECT_EQ(app.quick_add_editor.cursor().col, 1u); }}},
      {"Up moves the list selection while the focus stays",
       three_todos,
       {down, U"/", up},
       {.focus = Focus::QuickAdd,
        .status = quick_add_focused,
        .also =
            [](const App& app, AppHarness& h) {
              // Down first selected row 1; Up from the quick-add line selects row 0 again without
              // taking the focus.
              EXPECT_EQ(app.list_state.selected, 0u);
              EXPECT_EQ(app.selected_id, h.stored()[0].id);
            }}},
      {"Down moves to the tab bar",
       three_todos,
       {U"/", down},
       {.focus = Focus::Tabs, .status = quick_add_focused}},
      {"q is typed, not quitting",
       three_todos,
       {U"/", U"q"},
       {.focus = Focus::QuickAdd,
        .status = quick_add_focused,
        .also =
            [](const App& app, AppHarness&) {
              // The quick-add rule finishes q, so on_char never sees it and nothing quits.
              EXPECT_FALSE(app.should_quit);
              EXPECT_EQ(app.quick_add_editor.lines(), lines({"q"}));
            }}},
  });
}

constexpr auto creating = "Creating new item...";
constexpr auto content_only = "Content-only mode: Edit freely, press Esc to exit";

TEST(HandleKey, TextEditorsOfPopupsAndWriting) {
  // In these cases the popups' text fields and content writing take the key first, and keys they
  // pass on reach the field moves.
  run({
      {"Enter in the title is a line break, stored with the item",
       nullptr,
       {U"n", U"Title", enter, U"x", ctrl('s')},
       {.status = "✓ Created new item: Title\nx", .stored = lines({"Title\nx"})}},
      {"a title with spaces around a word is stored as typed",
       nullptr,
       {U"n", U" word ", ctrl('s')},
       {.status = "✓ Created new item:  word ", .stored = lines({" word "})}},
      {"a title of spaces is refused and the popup stays",
       nullptr,
       {U"n", U"  ", ctrl('s')},
       {.mode = AppMode::Create, .popups = "new", .status = "Title cannot be empty!"}},
      {"Tab in the title indents and stays",
       nullptr,
       {U"n", tab},
       {.mode = AppMode::Create,
        .popups = "new",
        .status = creating,
        .also =
            [](const App& app, AppHarness&) {
              // Tab in the title inserts four spaces and keeps the field.
              EXPECT_EQ(app.new_field, EditField::Title);
              EXPECT_EQ(app.new_title_editor.lines(), lines({"    "}));
            }}},
      {"Tab on the type field moves to the content",
       nullptr,
       {U"n", down, tab},
       {.mode = AppMode::Create,
        .popups = "new",
        .status = creating,
        .also = [](const App& app, AppHarness&) { EXPECT_EQ(app.new_field, EditField::Content); }}},
      {"Up in the content moves the cursor, then the focus to the type",
       nullptr,
       {U"n", down, down, U"a", enter, U"b", up},
       {.mode = AppMode::Create,
        .popups = "new",
        .status = creating,
        .also =
            [](const App& app, AppHarness&) {
              // From row 1, Up moves the cursor to row 0 and then, passed on, moves the field from
              // Content to Type.
              EXPECT_EQ(app.new_field, EditField::Type);
              EXPECT_EQ(app.new_content_editor.cursor().row, 0u);
              EXPECT_EQ(app.new_content_editor.lines(), lines({"a", "b"}));
            }}},
      {"Right in a title moves the cursor and says so",
       nullptr,
       {U"n", U"ab", left, right},
       {.mode = AppMode::Create,
        .popups = "new",
        .status = "Field activated for editing",
        .also = [](const App& app,
                   AppHarness&) { EXPECT_EQ(app.new_title_editor.cursor().col, 2u); }}},
      {"Control chords never type",
       nullptr,
       {U"n", ctrl('x'), alt('a')},
       {.mode = AppMode::Create,
        .popups = "new",
        .status = creating,
        .also = [](const App& app,
                   AppHarness&) { EXPECT_EQ(app.new_title_editor.lines(), lines({""})); }}},
      {"in writing p is typed and Control+p toggles the preview",
       three_todos,
       {U"i", U"p", ctrl('p')},
       {.mode = AppMode::ContentOnly,
        .status = "Preview hidden",
        .also =
            [](const App& app, AppHarness&) {
              // p went into the text, and Control+p hid the writing preview.
              EXPECT_EQ(app.edit_content_editor.lines(), lines({"p"}));
              EXPECT_FALSE(app.content_preview);
              EXPECT_TRUE(app.dirty);
            }}},
      {"Control+s saves the writing",
       three_todos,
       {U"i", U"# Done", ctrl('s')},
       {.status = "✓ Updated item: three",
        .also =
            [](const App& app, AppHarness& h) {
              // The saved content is the block document JSON made from the typed Markdown, and the
              // writing's id is cleared.
              EXPECT_EQ(h.stored()[0].content,
                        content_utils::markdown_to_document_json(std::nullopt, "# Done"));
              EXPECT_FALSE(app.editing_id);
            }}},
  });
}

constexpr auto confirm_delete = "Confirm delete: y/Enter to delete, n/Esc to cancel";

TEST(HandleKey, DeleteConfirmation) {
  const auto first_row_selected = [](const App& app, AppHarness& h) {
    // After the newest item is deleted, row 0 is selected again and now holds "two".
    EXPECT_EQ(app.list_state.selected, 0u);
    EXPECT_EQ(app.selected_id, h.stored()[0].id);
  };
  const auto nothing_pending = [](const App& app, AppHarness&) {
    // Cancelling clears both pending fields.
    EXPECT_FALSE(app.pending_delete_id);
    EXPECT_FALSE(app.pending_delete_title);
  };
  run({
      {"d asks about the selected item",
       three_todos,
       {U"d"},
       {.popups = "delete",
        .status = confirm_delete,
        .also = [](const App& app, AppHarness&) { EXPECT_EQ(app.pending_delete_title, "three"); }}},
      {"y deletes and selects the first row",
       three_todos,
       {U"d", U"y"},
       {.status = "✓ Deleted item with ID: {three}",
        .stored = lines({"two", "one"}),
        .also = first_row_selected}},
      {"Enter deletes",
       three_todos,
       {U"d", enter},
       {.status = "✓ Deleted item with ID: {three}",
        .stored = lines({"two", "one"}),
        .also = first_row_selected}},
      {"capital Y does nothing",
       three_todos,
       {U"d", U"Y"},
       {.popups = "delete", .status = confirm_delete}},
      {"other keys do nothing",
       three_todos,
       {U"d", down, U"x", U"N"},
       {.popups = "delete", .status = confirm_delete}},
      {"n cancels",
       three_todos,
       {U"d", U"n"},
       {.status = "Delete cancelled", .also = nothing_pending}},
      {"q cancels",
       three_todos,
       {U"d", U"q"},
       {.status = "Delete cancelled", .also = nothing_pending}},
      {"Esc cancels",
       three_todos,
       {U"d", esc},
       {.status = "Delete cancelled", .also = nothing_pending}},
      {"deleting the only item leaves nothing selected",
       [](AppHarness& h) {
         // One item stored with the harness's default arguments.
         h.store("only");
         reload_items(h.app());
       },
       {U"d", U"y"},
       {.status = "✓ Deleted item with ID: {only}",
        .stored = lines({}),
        .also =
            [](const App& app, AppHarness&) {
              // With nothing left, neither a row nor an id stays selected.
              EXPECT_FALSE(app.selected_id);
              EXPECT_FALSE(app.list_state.selected);
            }}},
      {"an item gone from the store deletes nothing",
       [](AppHarness& h) {
         three_todos(h);
         // Deleted from the store while the list still shows it.
         ASSERT_TRUE(services::delete_board_data(h.db(), h.stored()[0].id));
       },
       {U"d", U"y"},
       {.status = "No items were deleted", .stored = lines({"two", "one"})}},
      {"d without a selected item", nullptr, {U"d"}, {.status = "No item selected to delete"}},
  });
}

constexpr auto unsaved =
    "Unsaved changes! Press: [y] Save & Exit, [n] Discard & Exit, [Esc] Cancel";

// "three" opened by `open_and_type` ("ix": writing, "ex": the edit popup, "x" typed), the item
// deleted elsewhere, and Control+S pressed.
std::function<void(AppHarness&)> deleted_while_open(const char32_t* open_and_type) {
  // The edit popup's title ends up as "xthree", because x lands before the loaded title.
  return [open_and_type](AppHarness& h) {
    three_todos(h);
    h.press({open_and_type});
    // editing_id names the opened item, which is then removed from the store.
    ASSERT_TRUE(services::delete_board_data(h.db(), *h.app().editing_id));
    // This save fails, since the item is gone, and raises the deleted-elsewhere question.
    h.press({ctrl('s')});
  };
}
const auto writing_of_deleted_item = deleted_while_open(U"ix");
const auto edit_popup_of_deleted_item = deleted_while_open(U"ex");

TEST(HandleKey, WritingWhoseItemWasDeletedElsewhere) {
  constexpr auto failed = "✗ Failed to update item: Record not found";
  // After the failed save, the text and `dirty` are kept.
  const auto writing_kept = [](const App& app, AppHarness&) {
    EXPECT_TRUE(app.dirty);
    EXPECT_EQ(app.editing_id.has_value(), true);
    EXPECT_EQ(app.edit_content_editor.lines(), lines({"x"}));
  };
  run({
      {"the save says why and asks, the text kept",
       writing_of_deleted_item,
       {},
       {.mode = AppMode::ContentOnly,
        .popups = "deleted elsewhere",
        .status = failed,
        .stored = lines({"two", "one"}),
        .also = writing_kept}},
      {"s saves the text as a new item with the loaded title, and goes back to the list",
       writing_of_deleted_item,
       {U"s"},
       {.status = "✓ Saved as a new item: three",
        .stored = lines({"three", "two", "one"}),
        .also =
            [](const App& app, AppHarness& h) {
              EXPECT_FALSE(app.dirty);
              EXPECT_FALSE(app.editing_id);
              const BoardData saved = h.stored()[0];
              // The new item gets a fresh id, not that of the deleted one.
              EXPECT_NE(saved.id, app.edit_loaded.id);
              EXPECT_EQ(saved.content, content_utils::markdown_to_document_json(std::nullopt, "x"));
            }}},
      {"Enter saves it too",
       writing_of_deleted_item,
       {enter},
       {.status = "✓ Saved as a new item: three", .stored = lines({"three", "two", "one"})}},
      {"n leaves without it",
       writing_of_deleted_item,
       {U"n"},
       {.status = "Left the writing of a deleted item unsaved",
        .stored = lines({"two", "one"}),
        .also = [](const App& app, AppHarness&) { EXPECT_FALSE(app.dirty); }}},
      {"Esc goes on writing; Esc then asks about the unsaved text as usual",
       writing_of_deleted_item,
       {esc, U"y", esc},
       {.mode = AppMode::ContentOnly,
        .popups = "unsaved",
        .status = unsaved,
        .stored = lines({"two", "one"}),
        .also = [](const App& app,
                   AppHarness&) { EXPECT_EQ(app.edit_content_editor.lines(), lines({"xy"})); }}},
      {"other keys, q among them, neither type nor quit",
       writing_of_deleted_item,
       {U"q", U"a", down},
       {.mode = AppMode::ContentOnly,
        .popups = "deleted elsewhere",
        .status = failed,
        .stored = lines({"two", "one"}),
        .also =
            [&](const App& app, AppHarness& h) {
              // Reuses writing_kept and also checks that q did not quit.
              writing_kept(app, h);
              EXPECT_FALSE(app.should_quit);
            }}},
  });
}

TEST(HandleKey, WritingSavedAsNewKeepsTheTypeAndStatusOfItsDeletedItem) {
  AppHarness h;
  // A Note whose status is "Done".
  const BoardData note =
      h.store("Finished note", BoardDataType::Note, test_now, "", std::string("Done"));
  reload_items(h.app());
  h.press({right, right});  // the Note tab
  h.press({U"ix"});
  ASSERT_EQ(h.app().editing_id, note.id);
  // Removed from the store while it is being written.
  ASSERT_TRUE(services::delete_board_data(h.db(), note.id));
  // The failed save raises the question, and s answers it.
  h.press({ctrl('s'), U"s"});
  EXPECT_EQ(h.app().status_message, "✓ Saved as a new item: Finished note");
  const std::vector<BoardData> saved = h.stored();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_NE(saved[0].id, note.id);
  EXPECT_EQ(saved[0].type_name, "Note");
  EXPECT_EQ(saved[0].status, "Done");
}

TEST(HandleKey, EditPopupWhoseItemWasDeletedElsewhere) {
  constexpr auto failed = "✗ Failed to update item: Record not found";
  run({
      {"the save says why and asks, the popup and its fields kept",
       edit_popup_of_deleted_item,
       {},
       {.mode = AppMode::Edit,
        .popups = "edit deleted elsewhere",
        .status = failed,
        .stored = lines({"two", "one"}),
        .also = [](const App& app,
                   AppHarness&) { EXPECT_EQ(app.edit_title_editor.lines(), lines({"xthree"})); }}},
      {"s saves the popup's title, type and status as a new item",
       edit_popup_of_deleted_item,
       {U"s"},
       {.status = "✓ Saved as a new item: xthree",
        .stored = lines({"xthree", "two", "one"}),
        .also =
            [](const App& app, AppHarness& h) {
              EXPECT_FALSE(app.editing_id);
              const BoardData saved = h.stored()[0];
              // The new item keeps the popup's type and status.
              EXPECT_EQ(saved.type_name, "Todo");
              EXPECT_EQ(saved.status, app.edit_status);
            }}},
      {"n closes the popup without saving",
       edit_popup_of_deleted_item,
       {U"n"},
       {.status = "Left the writing of a deleted item unsaved", .stored = lines({"two", "one"})}},
      {"Esc goes back to the popup, whose title takes the keys again",
       edit_popup_of_deleted_item,
       {esc, U"y"},
       {.mode = AppMode::Edit,
        .popups = "edit",
        .status = "Writing kept: its item stays deleted unless saved as a new one",
        .stored = lines({"two", "one"}),
        .also = [](const App& app,
                   AppHarness&) { EXPECT_EQ(app.edit_title_editor.lines(), lines({"xythree"})); }}},
      {"q neither types nor closes the popup",
       edit_popup_of_deleted_item,
       {U"q"},
       {.mode = AppMode::Edit,
        .popups = "edit deleted elsewhere",
        .status = failed,
        .stored = lines({"two", "one"})}},
  });
}

TEST(HandleKey, UnsavedChangesPopup) {
  const auto saved = [](const App& app, AppHarness& h) {
    // The writing was left, its id cleared, and the content stored as the JSON of "x".
    EXPECT_FALSE(app.dirty);
    EXPECT_FALSE(app.editing_id);
    EXPECT_EQ(h.stored()[0].content, content_utils::markdown_to_document_json(std::nullopt, "x"));
  };
  const auto discarded = [](const App& app, AppHarness& h) {
    EXPECT_FALSE(app.dirty);
    // The content stays empty, as three_todos stored it.
    EXPECT_EQ(h.stored()[0].content, "");
  };
  // Home and Backspace never reach the editor, since text_field_focused is false while the
  // question is up, and the rule swallows them. Control+S passes on as a character, saves through
  // on_char and leaves writing; after that, y does nothing, because the mode is no longer
  // ContentOnly.
  run({
      {"Esc on dirty writing asks",
       dirty_writing,
       {},
       {.mode = AppMode::ContentOnly, .popups = "unsaved", .status = unsaved}},
      {"Esc goes back to writing",
       dirty_writing,
       {esc},
       {.mode = AppMode::ContentOnly, .status = "Exit cancelled, continue editing"}},
      {"n discards", dirty_writing, {U"n"}, {.status = "Changes discarded", .also = discarded}},
      {"N discards", dirty_writing, {U"N"}, {.status = "Changes discarded", .also = discarded}},
      {"y saves and leaves",
       dirty_writing,
       {U"y"},
       {.status = "✓ Updated item: three", .also = saved}},
      {"Y saves and leaves",
       dirty_writing,
       {U"Y"},
       {.status = "✓ Updated item: three", .also = saved}},
      {"y whose item was deleted elsewhere keeps the writing and the text, and asks",
       [](AppHarness& h) {
         dirty_writing(h);
         ASSERT_TRUE(services::delete_board_data(h.db(), *h.app().editing_id));
       },
       {U"y"},
       {.mode = AppMode::ContentOnly,
        .popups = "deleted elsewhere",
        .status = "✗ Failed to update item: Record not found",
        .stored = lines({"two", "one"}),
        .also =
            [](const App& app, AppHarness&) {
              // The failed save keeps both the text and `dirty`.
              EXPECT_TRUE(app.dirty);
              EXPECT_EQ(app.edit_content_editor.lines(), lines({"x"}));
            }}},
      {"q does not quit and throw the text away",
       dirty_writing,
       {U"q"},
       {.mode = AppMode::ContentOnly,
        .popups = "unsaved",
        .status = unsaved,
        .also = [](const App& app, AppHarness&) { EXPECT_FALSE(app.should_quit); }}},
      {"Down goes on to the general rules; the popup stays",
       dirty_writing,
       {down},
       {.mode = AppMode::ContentOnly,
        .popups = "unsaved",
        .status = unsaved,
        .also = [](const App& app, AppHarness&) { EXPECT_EQ(app.editor_preview_scroll, 1); }}},
      {"keys outside the list do nothing",
       dirty_writing,
       {home, backspace},
       {.mode = AppMode::ContentOnly,
        .popups = "unsaved",
        .status = unsaved,
        .also = [](const App& app,
                   AppHarness&) { EXPECT_EQ(app.edit_content_editor.lines(), lines({"x"})); }}},
      {"Control+s saves; the popup stays until Esc and y and n do nothing",
       dirty_writing,
       {ctrl('s'), U"y", U"n"},
       {.popups = "unsaved", .status = "✓ Updated item: three"}},
      {"Esc then closes it",
       dirty_writing,
       {ctrl('s'), esc},
       {.status = "Exit cancelled, continue editing"}},
  });
}

TEST(HandleKey, Enter) {
  // In the tab-bar case, Up sets the focus and its status, Enter returns to the list, and the
  // status stays.
  run({
      {"shows the preview and focuses it",
       three_todos,
       {enter},
       {.focus = Focus::Preview,
        .also = [](const App& app, AppHarness&) { EXPECT_TRUE(app.show_preview); }}},
      {"hides it again",
       three_todos,
       {enter, enter},
       {.also = [](const App& app, AppHarness&) { EXPECT_FALSE(app.show_preview); }}},
      {"on the tab bar returns to the list",
       three_todos,
       {up, enter},
       {.status = "Focus switched to type tabs"}},
      {"in the settings toggles the row",
       three_todos,
       {U"S", enter},
       {.popups = "settings",
        .status = "Settings updated",
        .also = [](const App& app, AppHarness&) { EXPECT_FALSE(app.transparent_bg); }}},
      {"on an inactive type goes to the next field",
       nullptr,
       {U"n", down, enter},
       {.mode = AppMode::Create,
        .popups = "new",
        .status = creating,
        .also = [](const App& app, AppHarness&) { EXPECT_EQ(app.new_field, EditField::Content); }}},
      {"on an active type confirms it",
       nullptr,
       {U"n", down, right, right, enter},
       {.mode = AppMode::Create,
        .popups = "new",
        .status = "Type confirmed",
        .also =
            [](const App& app, AppHarness&) {
              // Right activates the picker, Right moves it to Thought, and Enter confirms and
              // moves on to Content.
              EXPECT_EQ(app.new_type, BoardDataType::Thought);
              EXPECT_EQ(app.new_field, EditField::Content);
            }}},
      {"on an active status confirms it",
       three_todos,
       {U"e", down, down, right, right, enter},
       {.mode = AppMode::Edit,
        .popups = "edit",
        .status = "Status confirmed",
        .also =
            [](const App& app, AppHarness&) {
              // Right activates the status picker, Right moves it to "Doing", and Enter confirms
              // and moves on to Content.
              EXPECT_EQ(app.edit_status, "Doing");
              EXPECT_EQ(app.edit_field, EditField::Content);
            }}},
      {"on an active edit type confirms it",
       three_todos,
       {U"e", down, right, down, enter},
       {.mode = AppMode::Edit,
        .popups = "edit",
        .status = "Type confirmed",
        .also =
            [](const App& app, AppHarness&) {
              // Right activates the type picker, Down moves it to Image, and Enter confirms and
              // moves on to Status.
              EXPECT_EQ(app.edit_type, BoardDataType::Image);
              EXPECT_EQ(app.edit_field, EditField::Status);
            }}},
  });
}

// The same text as the dispatcher's message, repeated for the expectations.
constexpr auto type_activated = "Type activated (cyan): use ↑↓←→ to navigate, Enter to confirm";

TEST(HandleKey, LeftAndRight) {
  run({
      {"Left switches to the previous tab", three_todos, {left}, {.status = "Switched to 其他"}},
      {"Right switches to the next tab", three_todos, {right}, {.status = "Switched to 思考"}},
      {"Left on an inactive type asks for Right",
       nullptr,
       {U"n", down, left},
       {.mode = AppMode::Create, .popups = "new", .status = "Press → to activate type selection"}},
      {"Right activates the type, then moves it",
       nullptr,
       {U"n", down, right, right, right, left},
       {.mode = AppMode::Create,
        .popups = "new",
        .status = type_activated,
        .also =
            [](const App& app, AppHarness&) {
              // Three Rights and a Left: activate, cursor 1, cursor 2, then back to 1, which is
              // Thought.
              EXPECT_TRUE(app.new_type_active);
              EXPECT_EQ(app.new_type_cursor, 1);
              EXPECT_EQ(app.new_type, BoardDataType::Thought);
            }}},
      {"Left on an inactive status asks for Right",
       three_todos,
       {U"e", down, down, left},
       {.mode = AppMode::Edit, .popups = "edit", .status = "Press → to activate status selection"}},
      {"Left on an inactive edit type asks for Right",
       three_todos,
       {U"e", down, left},
       {.mode = AppMode::Edit, .popups = "edit", .status = "Press → to activate type selection"}},
      {"Right activates the status, then moves it",
       three_todos,
       {U"e", down, down, right, right, right, left},
       {.mode = AppMode::Edit,
        .popups = "edit",
        .status = "Status activated (cyan): use ↑↓←→ to navigate, Enter to confirm",
        .also = [](const App& app, AppHarness&) { EXPECT_EQ(app.edit_status, "Doing"); }}},
      {"Right on the edit type activates it",
       three_todos,
       {U"e", down, right},
       {.mode = AppMode::Edit,
        .popups = "edit",
        .status = type_activated,
        .also = [](const App& app, AppHarness&) { EXPECT_TRUE(app.edit_type_active); }}},
      {"in the settings both toggle",
       three_todos,
       {U"S", right, down, left},
       {.popups = "settings",
        .status = "Settings updated",
        .also =
            [](const App& app, AppHarness&) {
              // Right toggled row 0 off; Down then Left toggled row 1 on.
              EXPECT_FALSE(app.transparent_bg);
              EXPECT_TRUE(app.panel_bg);
            }}},
      {"in writing they only move the cursor",
       three_todos,
       {U"i", left, right},
       {.mode = AppMode::ContentOnly,
        .status = content_only,
        .also = [](const App& app, AppHarness&) { EXPECT_EQ(app.current_tab, 0); }}},
  });
}

TEST(HandleKey, UpAndDown) {
  // Checks both the selected index and that selected_id belongs to the stored item at that index,
  // the stored rows being newest first like the list.
  const auto row = [](std::size_t expected) {
    return [expected](const App& app, AppHarness& h) {
      EXPECT_EQ(app.list_state.selected, expected);
      EXPECT_EQ(app.selected_id, h.stored()[expected].id);
    };
  };
  // In the preview cases, Enter focuses the preview on row 0, and Up there wraps select_previous
  // round to row 2.
  run({
      {"Up on the first row moves to the tab bar",
       three_todos,
       {up},
       {.focus = Focus::Tabs,
        .status = "Focus switched to type tabs",
        .also = [](const App& app, AppHarness&) { EXPECT_EQ(app.list_state, SelectionState{}); }}},
      {"Up on a later row selects the previous one",
       three_todos,
       {down, down, up},
       {.also = row(1)}},
      {"Up without a selection selects the first row",
       [](AppHarness& h) {
         three_todos(h);
         // Drops the selection so that Up starts without one.
         h.app().list_state.selected.reset();
       },
       {up},
       {.also = row(0)}},
      {"Down on the last row wraps", three_todos, {down, down, down}, {.also = row(0)}},
      {"Down from the tab bar selects the first row",
       three_todos,
       {up, down},
       {.status = "Focus switched to type tabs", .also = row(0)}},
      {"Up from the tab bar moves to the quick-add line",
       three_todos,
       {up, up},
       {.focus = Focus::QuickAdd, .status = "Focus switched to type tabs"}},
      {"Down from the tab bar of an empty store stays there",
       nullptr,
       {U"/", down, down},
       {.focus = Focus::Tabs, .status = quick_add_focused}},
      {"Down from the preview moves to the list and the next row",
       three_todos,
       {enter, down},
       {.also = row(1)}},
      {"Up from the preview moves to the list and the previous row",
       three_todos,
       {enter, up},
       {.also = row(2)}},
      {"new popup fields move without wrapping",
       nullptr,
       {U"n", down, down, down},
       {.mode = AppMode::Create,
        .popups = "new",
        .status = creating,
        .also = [](const App& app, AppHarness&) { EXPECT_EQ(app.new_field, EditField::Content); }}},
      {"an active type picker moves by rows",
       nullptr,
       {U"n", down, right, down, down, down, up},
       {.mode = AppMode::Create,
        .popups = "new",
        .status = type_activated,
        .also =
            [](const App& app, AppHarness&) {
              // Three Downs and one Up on the active picker leave cursor 6, which is Image.
              EXPECT_EQ(app.new_type_cursor, 6);
              EXPECT_EQ(app.new_type, BoardDataType::Image);
            }}},
      {"edit popup fields walk title, type, status, content",
       three_todos,
       {U"e", down, down, down, down, up},
       {.mode = AppMode::Edit,
        .popups = "edit",
        .status = "Editing item... Press 'i' for full-screen content mode",
        .also = [](const App& app, AppHarness&) { EXPECT_EQ(app.edit_field, EditField::Status); }}},
      {"an active status picker moves by rows",
       three_todos,
       {U"e", down, down, right, down},
       {.mode = AppMode::Edit,
        .popups = "edit",
        .status = "Status activated (cyan): use ↑↓←→ to navigate, Enter to confirm",
        .also = [](const App& app, AppHarness&) { EXPECT_EQ(app.edit_status, "Done"); }}},
      {"the settings cursor wraps",
       three_todos,
       {U"S", up},
       {.popups = "settings",
        .status = "Settings: Up/Down to select, Enter/Left/Right to toggle, Esc to save & exit",
        .also = [](const App& app, AppHarness&) { EXPECT_EQ(app.settings_state.selected, 3u); }}},
      {"in writing they scroll the preview",
       three_todos,
       {U"i", down, down, up},
       {.mode = AppMode::ContentOnly,
        .status = content_only,
        .also = [](const App& app, AppHarness&) { EXPECT_EQ(app.editor_preview_scroll, 1); }}},
      {"the writing preview stays at 0",
       three_todos,
       {U"i", up},
       {.mode = AppMode::ContentOnly,
        .status = content_only,
        .also = [](const App& app, AppHarness&) { EXPECT_EQ(app.editor_preview_scroll, 0); }}},
  });
}

TEST(HandleKey, TabAndBackTab) {
  // The back-tab code does not match KeyCode::Tab, so it falls to the default and moves nothing.
  run({
      {"Tab from the list to the quick-add line", three_todos, {tab}, {.focus = Focus::QuickAdd}},
      {"Tab from the list to a shown preview",
       three_todos,
       {enter, up, tab},
       {.focus = Focus::Preview}},
      {"Shift+Tab from the list to the tab bar",
       three_todos,
       {shift_tab},
       {.focus = Focus::Tabs,
        .also = [](const App& app, AppHarness&) { EXPECT_EQ(app.list_state, SelectionState{}); }}},
      {"the back-tab code moves nothing", three_todos, {back_tab}, {}},
      {"Shift+Tab on the type moves back to the title",
       nullptr,
       {U"n", down, shift_tab},
       {.mode = AppMode::Create,
        .popups = "new",
        .status = creating,
        .also = [](const App& app, AppHarness&) { EXPECT_EQ(app.new_field, EditField::Title); }}},
      {"Tab on the edit type moves to the status",
       three_todos,
       {U"e", down, tab},
       {.mode = AppMode::Edit,
        .popups = "edit",
        .status = "Editing item... Press 'i' for full-screen content mode",
        .also = [](const App& app, AppHarness&) { EXPECT_EQ(app.edit_field, EditField::Status); }}},
  });
}

TEST(HandleKey, Esc) {
  // Esc on the list has no branch in on_esc, so neither the focus nor the status changes.
  run({
      {"on the list does nothing", three_todos, {esc}, {}},
      {"on the tab bar returns to the list",
       three_todos,
       {up, esc},
       {.status = "Focus switched to type tabs"}},
      {"closes the new-item popup and keeps its text",
       nullptr,
       {U"n", U"draft", esc},
       {.status = "Popup cancelled",
        .also = [](const App& app,
                   AppHarness&) { EXPECT_EQ(app.new_title_editor.lines(), lines({"draft"})); }}},
      {"closes the edit popup and keeps the edited id",
       three_todos,
       {U"e", esc},
       {.status = "Popup cancelled",
        .also = [](const App& app, AppHarness&) { EXPECT_TRUE(app.editing_id); }}},
      {"leaves clean writing of a stored block document",
       [](AppHarness& h) {
         // Stored as a block document; Right only moves the cursor, so the writing stays clean and
         // Esc leaves at once.
         h.store("doc", BoardDataType::Todo, test_now,
                 content_utils::markdown_to_document_json(std::nullopt, "text"));
         reload_items(h.app());
       },
       {U"i", right, esc},
       {.status = "Returned to list"}},
      {"leaves clean writing of a stored Markdown text",
       three_todos,
       {U"i", esc},
       {.status = "Returned to list"}},
      {"asks before leaving changed writing",
       three_todos,
       {U"i", U"x", esc},
       {.mode = AppMode::ContentOnly, .popups = "unsaved", .status = unsaved}},
      {"saves the settings",
       three_todos,
       {U"S", enter, esc},
       {.status = "Settings saved",
        .also =
            [](const App&, AppHarness&) {
              // The saved configuration is read back: Enter turned transparent_bg off, and a
              // setting not touched keeps its value.
              auto config = config::Config::load();
              ASSERT_TRUE(config);
              ASSERT_TRUE(config->ui_settings);
              EXPECT_FALSE(config->ui_settings->transparent_bg);
              EXPECT_EQ(config->ui_settings->unchecked_symbol, "square");
            }}},
  });
}

TEST(HandleKey, Characters) {
  const auto quits = [](const App& app, AppHarness&) { EXPECT_TRUE(app.should_quit); };
  const auto stays = [](const App& app, AppHarness&) { EXPECT_FALSE(app.should_quit); };
  // S followed by h twice toggles the help on and off, and the second S is ignored while the
  // settings are open.
  run({
      {"/ focuses the quick-add line",
       three_todos,
       {U"/"},
       {.focus = Focus::QuickAdd, .status = quick_add_focused}},
      {"S opens the settings once",
       three_todos,
       {U"S", U"h", U"h", U"S"},
       {.popups = "settings",
        .status = "Settings: Up/Down to select, Enter/Left/Right to toggle, Esc to save & exit"}},
      {"c without a selected item", nullptr, {U"c"}, {.status = "No item selected to copy"}},
      {"e opens the edit popup",
       three_todos,
       {U"e"},
       {.mode = AppMode::Edit,
        .popups = "edit",
        .status = "Editing item... Press 'i' for full-screen content mode"}},
      {"e without a selected item", nullptr, {U"e"}, {.status = "No item selected to edit"}},
      {"h shows the help", three_todos, {U"h"}, {.popups = "help"}},
      {"i on a picker field of the edit popup starts writing",
       three_todos,
       {U"e", down, U"i"},
       {.mode = AppMode::ContentOnly, .status = content_only}},
      {"i on the list starts writing the selected item",
       three_todos,
       {U"i"},
       {.mode = AppMode::ContentOnly,
        .status = content_only,
        .also = [](const App& app,
                   AppHarness& h) { EXPECT_EQ(app.editing_id, h.stored()[0].id); }}},
      {"i without a selected item", nullptr, {U"i"}, {.status = "No item selected to edit"}},
      {"i on the tab bar does nothing",
       three_todos,
       {up, U"i"},
       {.focus = Focus::Tabs, .status = "Focus switched to type tabs"}},
      {"j and k scroll a shown preview within bounds",
       three_todos,
       {enter, U"k", U"j", U"j", U"k"},
       {.focus = Focus::Preview,
        .also = [](const App& app, AppHarness&) { EXPECT_EQ(app.preview_scroll, 1); }}},
      {"j stays at the top end",
       [](AppHarness& h) {
         three_todos(h);
         h.app().show_preview = true;
         // Starts at the ceiling, so j has nothing left to add.
         h.app().preview_scroll = 65535;
       },
       {U"j"},
       {.also = [](const App& app, AppHarness&) { EXPECT_EQ(app.preview_scroll, 65535); }}},
      {"j does nothing while the preview is hidden",
       three_todos,
       {U"j"},
       {.also = [](const App& app, AppHarness&) { EXPECT_EQ(app.preview_scroll, 0); }}},
      {"n opens the new-item popup",
       three_todos,
       {U"n"},
       {.mode = AppMode::Create, .popups = "new", .status = creating}},
      {"Control+p outside writing toggles the preview like p",
       three_todos,
       {ctrl('p')},
       {.focus = Focus::Preview}},
      {"q on a picker field closes the popup",
       nullptr,
       {U"n", down, U"q"},
       {.status = "Popup cancelled", .also = stays}},
      {"q on the list quits", three_todos, {U"q"}, {.also = quits}},
      {"Control+q quits like q", three_todos, {ctrl('q')}, {.also = quits}},
      {"q with the settings open quits",
       three_todos,
       {U"S", U"q"},
       {.popups = "settings",
        .status = "Settings: Up/Down to select, Enter/Left/Right to toggle, Esc to save & exit",
        .also = quits}},
      {"d with the settings open asks to delete",
       three_todos,
       {U"S", U"d"},
       {.popups = "delete settings", .status = confirm_delete}},
      {"s switches to the next tab", three_todos, {U"s"}, {.status = "Switched to 思考"}},
      {"Control+s on the main screen does nothing", three_todos, {ctrl('s')}, {}},
      {"x checks the selected todo",
       three_todos,
       {U"x"},
       {.status = "✓ Checked",
        .stored = lines({"three", "two", "one"}),
        .also = [](const App&, AppHarness& h) { EXPECT_EQ(h.stored()[0].status, "Done"); }}},
      {"Alt+x acts like x", three_todos, {alt('x')}, {.status = "✓ Checked"}},
      {"x outside the Todo tab does nothing",
       three_todos,
       {U"s", U"x"},
       {.status = "Switched to 思考",
        .also = [](const App&, AppHarness& h) { EXPECT_EQ(h.stored()[0].status, "Todo"); }}},
      {"x on the tab bar does nothing",
       three_todos,
       {up, U"x"},
       {.focus = Focus::Tabs,
        .status = "Focus switched to type tabs",
        .also = [](const App&, AppHarness& h) { EXPECT_EQ(h.stored()[0].status, "Todo"); }}},
  });
}

using gant::tui::InputEvent;
using gant::tui::PasteEvent;

TEST(HandleInput, APasteGoesIntoTheFocusedTextFieldAndNeverRunsAsCommands) {
  // Each line begins with a command key, so running the paste as keys would switch the tab, open
  // an edit or quit.
  const std::string pasted = "s first\ne second\nq third";
  const auto three_lines = lines({"s first", "e second", "q third"});
  const struct {
    std::string name;
    Keys before;
    std::function<void(App&)> check;
  } cases[] = {
      {"the quick-add line takes it as one line",
       {U"/"},
       [&](App& app) {
         // The quick-add line joins the three lines with spaces.
         EXPECT_EQ(app.quick_add_editor.lines(), lines({"s first e second q third"}));
         EXPECT_EQ(app.focus, Focus::QuickAdd);
       }},
      {"the new item's title keeps the line breaks",
       {U"n"},
       [&](App& app) {
         EXPECT_EQ(app.new_title_editor.lines(), three_lines);
         EXPECT_EQ(app.mode, AppMode::Create);
         EXPECT_EQ(popups(app), "new");
       }},
      {"the new item's content",
       {U"n", down, down},
       [&](App& app) {
         EXPECT_EQ(app.new_content_editor.lines(), three_lines);
         EXPECT_EQ(app.new_title_editor.lines(), lines({""}));
       }},
      {"content writing, as one undo step",
       {U"i"},
       [&](App& app) {
         EXPECT_EQ(app.edit_content_editor.lines(), three_lines);
         EXPECT_EQ(app.mode, AppMode::ContentOnly);
         EXPECT_TRUE(app.dirty);
         // Control+Z removes the whole paste at once.
         handle_key(app, ctrl('z'));
         EXPECT_EQ(app.edit_content_editor.lines(), lines({""}));
       }},
      {"the list: nothing happens",
       {},
       [&](App& app) {
         EXPECT_EQ(app.current_tab, 0);
         EXPECT_EQ(app.mode, AppMode::Browse);
         EXPECT_EQ(popups(app), "");
         EXPECT_FALSE(app.should_quit);
         // Not even a status message is set.
         EXPECT_EQ(app.status_message, std::nullopt);
       }},
      {"the unsaved-changes question: nothing happens",
       {U"ix", esc},
       [&](App& app) {
         EXPECT_EQ(app.edit_content_editor.lines(), lines({"x"}));
         // The question stays open and the text is unchanged.
         EXPECT_EQ(popups(app), "unsaved");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    three_todos(h);
    h.press(c.before);
    const std::vector<InputEvent> round = {PasteEvent{pasted}};
    handle_input(h.app(), round);
    c.check(h.app());
    // No command ran, so the stored titles are unchanged.
    EXPECT_EQ(h.stored_titles(), lines({"three", "two", "one"}));
  }
}

TEST(HandleInput, KeysOfOneRoundAreHandledInOrderUntilQuit) {
  AppHarness h;
  three_todos(h);
  KeyEvent released = KeyEvent::character(U'q');
  // A released q must not quit.
  released.kind = gant::tui::KeyEventKind::Release;
  // i starts writing, the paste and ! are typed, and Control+S saves and leaves writing. The
  // released q is skipped, the pressed q quits, and n is never taken.
  const std::vector<InputEvent> round = {KeyEvent::character(U'i'),
                                         PasteEvent{"new"},
                                         KeyEvent::character(U'!'),
                                         ctrl('s'),
                                         released,
                                         KeyEvent::character(U'q'),
                                         KeyEvent::character(U'n')};
  EXPECT_EQ(handle_input(h.app(), round), round.size() - 1);  // all but the key after q
  EXPECT_TRUE(h.app().should_quit);
  EXPECT_EQ(popups(h.app()), "");  // nothing after q was handled
  // The paste and ! were typed in order, ahead of the item's former text.
  EXPECT_TRUE(content_utils::content_to_markdown(h.stored()[0].content).starts_with("new!"));
}

TEST(HandleInput, APassedDeadlineStillTakesOneEventAndLeavesTheRest) {
  AppHarness h;
  three_todos(h);
  const std::vector<InputEvent> round = {KeyEvent::character(U'/'), KeyEvent::character(U'a'),
                                         KeyEvent::character(U'b')};
  // With the deadline already past, only the first event, /, is taken.
  EXPECT_EQ(
      handle_input(h.app(), round, std::chrono::steady_clock::now() - std::chrono::seconds(1)), 1u);
  EXPECT_EQ(h.app().focus, Focus::QuickAdd);
  // a and b were left for the next call.
  EXPECT_EQ(h.app().quick_add_editor.lines(), lines({""}));
  // The default deadline takes both remaining events.
  EXPECT_EQ(handle_input(h.app(), std::span(round).subspan(1)), 2u);
  EXPECT_EQ(h.app().quick_add_editor.lines(), lines({"ab"}));
}

}  // namespace
}  // namespace vesk::tui::app
