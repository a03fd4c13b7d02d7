/*
 * Tests for the item operations, driven through the app by key presses on a real store that
 * AppTest provides (store, stored, reload_items, press, path). The app's IM service is replaced by
 * RecordingLink, which keeps each recorded change. It reads the same database file through its own
 * connection to check the order: each change is recorded before it commits and sent after. Each
 * test then checks the stored rows, the status message, and the mode, focus or popup the operation
 * leaves behind. CopyTest adds a virtual X server so the clipboard can be read back.
 */
#include "vesk/tui/app/item_operations.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <optional>

#include "vesk/config/config.hpp"
#include "vesk/content_utils/content.hpp"
#include "vesk/tui/app/app_test_support.hpp"
#include "vesk/tui/app/xvfb_test_support.hpp"
#include "welk_core/util/log_capture_test_support.hpp"

namespace vesk::tui::app {
namespace {

using namespace testing;
using welk_core::util::LogCapture;
using welk_core::util::ScopedEnv;

// Stands in for the IM service: keeps every change recorded, and checks that the record is made
// inside the transaction that stores the change (another connection sees no change yet) and
// sent only once that has committed (it sees it then).
class RecordingLink : public ImLink {
 public:
  // One recorded change: the action as to_string gives it ("created", "updated", "deleted") and
  // the row exactly as passed to record.
  struct Sent {
    std::string action;
    BoardData row;
  };

  // The path of the database file the app writes, so that committed() reads it through a
  // connection other than the app's.
  explicit RecordingLink(std::string db_path) : db_path_(std::move(db_path)) {}

  // When set, every record call fails with this error and adds nothing to sent; the failure tests
  // use it to compare Unsendable and Failed.
  std::optional<welk_core::domain::RecordError> record_error;
  std::vector<Sent> sent;
  // Counts send_recorded calls apart from sent, so a change that was recorded but never sent shows
  // up as sent.size() differing from sends.
  int sends = 0;

  std::expected<void, welk_core::domain::RecordError> record(welk_core::core::Transaction&,
                                                             welk_core::domain::ChangeAction action,
                                                             const BoardData& row) override {
    // Inside the store's transaction another connection still sees the old state. A created or
    // updated row must not be readable yet, while a row being deleted must still be readable
    // exactly as passed.
    if (record_error) return std::unexpected(*record_error);
    const bool deleted = action == welk_core::domain::ChangeAction::Deleted;
    EXPECT_EQ(committed(row), deleted) << to_string(action) << " recorded apart from its change";
    sent.push_back({std::string(to_string(action)), row});
    return {};
  }
  // Only the last recorded change is checked; a send with nothing recorded fails the test at once.
  void send_recorded() override {
    ++sends;
    ASSERT_FALSE(sent.empty());
    const Sent& last = sent.back();
    // After the commit the reverse holds: a created or updated row is readable as recorded, and a
    // deleted one is gone.
    EXPECT_EQ(committed(last.row), last.action != "deleted")
        << last.action << " sent before its commit";
  }

 private:
  // Whether another connection reads the item as `row` has it: its change committed (for a
  // delete: not yet committed).
  bool committed(const BoardData& row) const {
    // The four columns are compared, updated_at among them, so an update that keeps the title
    // still differs once the clock has moved. A missing row gives no rows and so reads as not
    // committed.
    const auto rows = welk_core::core::testing::raw_rows(
        db_path_,
        "SELECT updated_at, title, status, content FROM board_data WHERE id = '" + row.id + "'");
    return rows == std::vector<std::vector<std::string>>{
                       {std::to_string(row.updated_at), row.title, row.status, row.content}};
  }

  std::string db_path_;
};

// Covers CRLF line ends, an ideographic space (U+3000) trimmed like ASCII space, a tab-only line
// dropped, and blank or empty text giving an empty title.
TEST(QuickAddTitle, TrimsEachLineAndJoinsTheRest) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  alpha  \n\n beta", "alpha beta"},
      {"one\r\ntwo\r\n", "one two"},
      {"\u3000全角\u3000\n\t", "全角"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& [text, title] : cases) EXPECT_EQ(quick_add_title(text), title) << text;
}

class ItemOperationsTest : public AppTest {
 protected:
  // Every operation in these tests records through link_;
  // NothingIsPublishedOrLoggedWithoutAService removes it again.
  void SetUp() override { app().im_service = link_; }

  // Re-reads the store on each call and keeps the copy in rows_, so the returned reference is
  // valid only until the next row() call.
  const BoardData& row(std::size_t i) {
    rows_ = stored();
    return rows_.at(i);
  }

  // Built from path(), which AppTest provides; the base is constructed first, so the path is ready
  // here.
  std::shared_ptr<RecordingLink> link_ = std::make_shared<RecordingLink>(path());
  std::vector<BoardData> rows_;
  // Captures the app's log; success paths expect it to stay empty.
  LogCapture log_{"vesk::tui::app"};
};

// Five changes, one of each kind of operation: quick add, new item, edit, toggle and delete. Each
// must be recorded once, with its action, and sent once.
TEST_F(ItemOperationsTest, EveryStoreChangePublishesOnceWithItsActionAndRow) {
  store("old", BoardDataType::Todo, test_now - 1);
  reload_items(app());
  press({U"/", U"quick", enter});
  // The clock moves on, so the items made from here carry a later timestamp than "quick".
  ++now_;
  press({U"n", U"created", ctrl('s')});
  // The typed text lands before the loaded title, giving "edited created".
  press({U"e", U"edited ", ctrl('s')});
  press({U"x"});
  // "d" asks and "y" confirms; the deleted item is the one just edited and toggled.
  press({U"d", U"y"});

  ASSERT_EQ(link_->sent.size(), 5u);
  const std::vector<std::string> actions = {"created", "created", "updated", "updated", "deleted"};
  for (std::size_t i = 0; i < actions.size(); ++i) {
    EXPECT_EQ(link_->sent[i].action, actions[i]);
  }
  EXPECT_EQ(link_->sent[0].row.title, "quick");
  EXPECT_EQ(link_->sent[1].row.title, "created");
  EXPECT_EQ(link_->sent[2].row.title, "edited created");
  EXPECT_EQ(link_->sent[3].row.title, "edited created");
  EXPECT_EQ(link_->sent[3].row.status, "Done");
  // The delete records the row as the toggle left it.
  EXPECT_TRUE(link_->sent[4].row == link_->sent[3].row);
  EXPECT_EQ(stored_titles(), (std::vector<std::string>{"quick", "old"}));
  EXPECT_EQ(link_->sends, 5);
  EXPECT_TRUE(log_.lines().empty());
}

// Each case changes one thing while another device changes the rest meanwhile. Only the user's
// field is written: the others keep the other device's values, and so does goal_type, which no
// case edits.
TEST_F(ItemOperationsTest, SavesWriteWhatTheUserChangedOverWhatAnotherDeviceStoredMeanwhile) {
  const std::string ours = content_utils::markdown_to_document_json(std::nullopt, "new old");
  const struct {
    std::string name;
    Keys keys;
    std::string title, status, content;
    std::string done_time;
  } cases[] = {
      {"writing: the content", {U"i", U"new ", ctrl('s')}, "renamed", "Done", ours, "1700000000"},
      {"popup: the content",
       {U"e", down, down, down, U"new ", ctrl('s')},
       "renamed",
       "Done",
       ours,
       "1700000000"},
      {"popup: the title", {U"e", U"my ", ctrl('s')}, "my plan", "Done", "theirs", "1700000000"},
      {"popup: the status",
       {U"e", down, down, right, right, enter, ctrl('s')},
       "renamed",
       "Doing",
       "theirs",
       "NULL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store("plan", BoardDataType::Todo, test_now,
          content_utils::markdown_to_document_json(std::nullopt, "old"));
    reload_items(app());
    link_->sent.clear();
    // The first key opens the item, so the popup or writing screen holds the values from before
    // the other device's write.
    press({c.keys.front()});  // loaded
    // Another device renames it and checks it Done while the user edits.
    welk_core::core::testing::raw_exec(
        path(),
        "UPDATE board_data SET title = 'renamed', status = 'Done', done_time = 1700000000, "
        "content = 'theirs', goal_type = 'weekly'");
    // The save then carries a later updated_at than the stored row.
    ++now_;
    press(Keys(c.keys.begin() + 1, c.keys.end()));
    EXPECT_EQ(app().status_message, "✓ Updated item: " + c.title);
    const BoardData& saved = row(0);
    EXPECT_EQ(saved.title, c.title);
    EXPECT_EQ(saved.status, c.status);
    EXPECT_EQ(saved.content, c.content);
    EXPECT_EQ(saved.goal_type, "weekly");
    EXPECT_EQ(saved.type_name, "Todo");
    // done_time keeps the other device's value unless the user changed the status; moving it to
    // Doing stores NULL.
    EXPECT_EQ(welk_core::core::testing::raw_rows(path(), "SELECT done_time FROM board_data"),
              std::vector<std::vector<std::string>>{{c.done_time}});
    ASSERT_EQ(link_->sent.size(), 1u);
    // What is published is the row as stored, fields from both devices included.
    EXPECT_TRUE(link_->sent[0].row == saved);
    // Cleared, so that in the next case row(0) is that case's item.
    ASSERT_TRUE(services::delete_board_data(db(), saved.id));
  }
}

// Whatever form the content is stored in, opening it and saving what the user left as it was (or
// typed and took back) writes nothing.
TEST_F(ItemOperationsTest, ASaveWithNothingChangedWritesAndPublishesNothing) {
  // Four stored forms: a page as this program writes it, plain Markdown, a page with block types
  // and inline data beyond what this program writes, and a page whose children are not a list.
  const struct {
    std::string name;
    std::string content;
  } contents[] = {
      {"our page", content_utils::markdown_to_document_json(std::nullopt, "body")},
      {"Markdown", "# Plan\n\n* one\n* two"},
      {"another program's page beyond what this one writes",
       R"({"document":{"type":"page","children":[{"type":"heading1","id":"h","data":{"delta":[{"insert":"Plan"}]}},)"
       R"({"type":"bullet_list","data":{"delta":[{"insert":"one"}]},"children":[{"type":"todo_list","data":{"delta":[{"insert":"two"}],"checked":1}}]},)"
       R"({"type":"embed","data":{"src":"x.png"}},{"type":"paragraph","data":{"delta":[{"insert":{"mention":"u"}}]}}]}})"},
      {"a page that cannot be read", R"({"document":{"type":"page","children":"all of it"}})"},
  };
  for (const auto& c : contents) {
    SCOPED_TRACE(c.name);
    store("plan", BoardDataType::Todo, test_now, c.content);
    reload_items(app());
    const BoardData before = row(0);
    ++now_;
    // The popup closes on a save with nothing changed.
    press({U"e", ctrl('s')});
    EXPECT_EQ(app().status_message, "No changes to save");
    EXPECT_FALSE(app().show_edit_popup);
    // The writing screen returns to Browse on the same save.
    press({U"i", ctrl('s')});
    EXPECT_EQ(app().status_message, "No changes to save");
    EXPECT_EQ(app().mode, AppMode::Browse);
    // A character typed and deleted again leaves the text as loaded, so Esc just returns to the
    // list.
    press({U"i", down, U"x", backspace, esc});
    EXPECT_EQ(app().status_message, "Returned to list");
    // Even updated_at is unchanged, although the clock moved, so nothing was written.
    EXPECT_TRUE(row(0) == before);
    EXPECT_TRUE(link_->sent.empty());
    ASSERT_TRUE(services::delete_board_data(db(), before.id));
    link_->sent.clear();
  }
}

// A page that does not read is shown as stored and cannot be changed; what the user can change
// around it (the title) is saved without touching it.
TEST_F(ItemOperationsTest, APageThatCannotBeReadOpensReadOnly) {
  // The children are an object rather than a list, so the page cannot be read.
  const std::string unreadable = R"({"document":{"type":"page","children":{"a":1}}})";
  store("plan", BoardDataType::Todo, test_now, unreadable);
  reload_items(app());
  press({U"i"});
  EXPECT_EQ(app().status_message, read_only_content_notice);
  // Moving keys still work: End leaves the cursor at the end of the line. Typing, Enter and paste
  // change nothing, and dirty stays false.
  press({U"x", KeyEvent::key(KeyCode::End), enter});
  app().editor_paste("pasted");
  EXPECT_EQ(app().edit_content_editor.lines(), std::vector<std::string>{unreadable});
  EXPECT_EQ(app().edit_content_editor.cursor().col, unreadable.size());
  EXPECT_FALSE(app().dirty);
  press({ctrl('s')});
  EXPECT_EQ(app().status_message, "No changes to save");

  // The popup shows the same notice, but its title can still be edited.
  press({U"e"});
  EXPECT_EQ(app().status_message, read_only_content_notice);
  press({U"new ", ctrl('s')});
  EXPECT_EQ(row(0).title, "new plan");
  EXPECT_EQ(row(0).content, unreadable);

  // Deleted elsewhere meanwhile, it is saved as a new item with its content as stored.
  press({U"e", U"my "});
  ASSERT_TRUE(services::delete_board_data(db(), row(0).id));
  press({ctrl('s'), U"s"});
  EXPECT_EQ(app().status_message, "✓ Saved as a new item: my new plan");
  EXPECT_EQ(row(0).content, unreadable);

  // Loaded after it, an item that reads can be written again.
  BoardListRow other;
  // A readable item loaded into the same editor takes input again, so the read-only state does not
  // carry over.
  other.content = "text";
  app().load_item_into_editor(other);
  app().mode = AppMode::ContentOnly;
  EXPECT_TRUE(app().editor_input(KeyEvent::character(U'm')));
}

// Without a service the change is still stored, and nothing is recorded, sent or logged.
TEST_F(ItemOperationsTest, NothingIsPublishedOrLoggedWithoutAService) {
  app().im_service.reset();
  press({U"/", U"two", enter});
  EXPECT_TRUE(link_->sent.empty());
  EXPECT_TRUE(log_.lines().empty());
  EXPECT_EQ(stored_titles(), (std::vector<std::string>{"two"}));
}

// A change that can never reach the other devices is kept and says so; one whose record the
// board refuses is not kept at all, as if never made.
TEST_F(ItemOperationsTest, ARecordThatFailsTellsTheUserAndOnlyAFailedOneUndoesTheChange) {
  using welk_core::domain::RecordError;
  // Unsendable keeps the change and warns, with the title as prefix. Failed rolls the store back
  // and reports the quick add as failed. Neither sends.
  const struct {
    RecordError error;
    std::string status;
    std::vector<std::string> stored;
  } cases[] = {
      {{RecordError::Kind::Unsendable, "too large (12.0 MB, the limit is 10.0 MB)"},
       "⚠ local: saved, not sent to your other devices: too large (12.0 MB, the limit is 10.0 MB)",
       {"local"}},
      {{RecordError::Kind::Failed, "Failed to record the change for the other devices: disk I/O"},
       "✗ Quick Add failed: Failed to record the change for the other devices: disk I/O",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.text);
    link_->record_error = c.error;
    press({U"/", U"local", enter});
    EXPECT_EQ(app().status_message, c.status);
    EXPECT_EQ(stored_titles(), c.stored);
    EXPECT_EQ(link_->sends, 0);
    // The table and the quick-add text are cleared for the next case.
    welk_core::core::testing::raw_exec(path(), "DELETE FROM board_data");
    app().reset_quick_add();
  }
}

// Another program holds the board: the save says at once that it waits, keys meanwhile are not
// taken and the notice says so, and each way the wait ends stores the text or keeps it, as the
// status says.
TEST_F(ItemOperationsTest, ASaveThatMeetsAHeldBoardWaitsWithoutHoldingUpTheScreen) {
  // The three ways a waiting save ends: the lock is released, Esc, or the deadline passes.
  enum class Ending { BoardFrees, Esc, WaitRunsOut };
  const struct {
    Ending ending;
    std::string status;
    std::vector<std::string> stored;
  } cases[] = {
      {Ending::BoardFrees, "✓ Added: during", {"during"}},
      {Ending::Esc, "Save stopped: another program still holds the board; your text stays", {}},
      {Ending::WaitRunsOut,
       "✗ Quick Add failed: The board is busy: another program is writing it",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // A second connection in the test takes an exclusive lock, so the save's first attempt meets
    // it. The optional lets the test release it mid-case.
    std::optional<welk_core::core::testing::OtherProgram> other(std::in_place, path());
    ASSERT_EQ(other->exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    // The key returns at once with the waiting notice instead of blocking until the lock is freed.
    press({U"/", U"during", enter});
    EXPECT_EQ(app().status_message,
              "⏳ Saving: another program holds the board, waiting… (Esc stops)");
    // A refused key is counted in the notice.
    press({U"x"});
    EXPECT_EQ(app().status_message,
              "⏳ Saving: another program holds the board, waiting… (Esc stops) · what you type "
              "meanwhile is not taken (1 so far)");
    // y, z and down are three more refused keys, so the count goes from 1 to 4, and the quick-add
    // text stays "during".
    press({U"yz", down});
    EXPECT_EQ(editor_text(app().quick_add_editor), "during");
    // A save was tried, so true, but the lock still holds and the save keeps waiting.
    EXPECT_TRUE(retry_waiting_save(app()));
    ASSERT_TRUE(app().waiting_save);  // still held: still waiting
    EXPECT_EQ(app().status_message,
              "⏳ Saving: another program holds the board, waiting… (Esc stops) · what you type "
              "meanwhile is not taken (4 so far)");

    switch (c.ending) {
      case Ending::BoardFrees:
        // With the lock released, the next retry stores the item.
        other.reset();
        EXPECT_TRUE(retry_waiting_save(app()));
        break;
      case Ending::Esc:
        press({esc});
        EXPECT_EQ(editor_text(app().quick_add_editor), "during");
        break;
      case Ending::WaitRunsOut:
        // Setting the deadline to now makes the next retry the last; it fails as busy and the text
        // stays.
        app().save_waits_until = std::chrono::steady_clock::now();
        EXPECT_TRUE(retry_waiting_save(app()));
        EXPECT_EQ(editor_text(app().quick_add_editor), "during");
        break;
    }
    // Released in every case before the checks, so the stored titles can be read.
    other.reset();
    EXPECT_FALSE(app().waiting_save);
    // With no save waiting, a retry tries nothing and returns false.
    EXPECT_FALSE(retry_waiting_save(app()));
    EXPECT_EQ(app().status_message, c.status);
    EXPECT_EQ(stored_titles(), c.stored);
    welk_core::core::testing::raw_exec(path(), "DELETE FROM board_data");
    app().reset_quick_add();
    // Focus returns to the list, so the next case's "/" opens quick add again.
    app().focus = Focus::List;
  }
}

TEST_F(ItemOperationsTest, QuickAddStoresATodoWithAnEmptyDocument) {
  // The surrounding spaces are trimmed from the title.
  press({U"/", U" milk ", enter});
  const BoardData& added = row(0);
  EXPECT_EQ(added.title, "milk");
  EXPECT_EQ(added.type_name, "Todo");
  EXPECT_EQ(added.status, "Todo");
  EXPECT_EQ(added.content, content_utils::markdown_to_document_json(std::nullopt, ""));
  EXPECT_EQ(added.created_at, test_now);
}

TEST_F(ItemOperationsTest, CheckingAndUncheckingKeepTheGoalTypeAndFlashTheRow) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"Todo", "Done", "✓ Checked"},
      {"Doing", "Done", "✓ Checked"},
      {"Done", "Todo", "↺ Unchecked"},
      {"Waiting", "Done", "✓ Checked"}};
  for (const auto& [from, to, status] : cases) {
    SCOPED_TRACE(from);
    const BoardData item = store("task", BoardDataType::Todo, test_now, "body", from);
    welk_core::core::testing::raw_exec(path(), "UPDATE board_data SET goal_type = 'weekly'");
    reload_items(app());
    // Stored after the list was loaded (another program, a sync not yet shown): the toggle
    // changes the status only and keeps the newer title and content.
    welk_core::core::testing::raw_exec(
        path(), "UPDATE board_data SET title = 'renamed', content = 'newer'");
    press({U"x"});
    EXPECT_EQ(app().status_message, status);
    const BoardData& toggled = row(0);
    EXPECT_EQ(toggled.status, to);
    EXPECT_EQ(toggled.goal_type, "weekly");
    EXPECT_EQ(toggled.title, "renamed");
    EXPECT_EQ(toggled.content, "newer");
    // recent_change marks the toggled row and whether it is now done.
    ASSERT_TRUE(app().recent_change);
    EXPECT_EQ(app().recent_change->id, item.id);
    EXPECT_EQ(app().recent_change->done, to == "Done");
    ASSERT_TRUE(services::delete_board_data(db(), item.id));
  }
}

TEST_F(ItemOperationsTest, ToggleRefusals) {
  // An Archived item is refused and left unchanged.
  store("archived", BoardDataType::Todo, test_now, "", "Archived");
  reload_items(app());
  press({U"x"});
  EXPECT_EQ(app().status_message, "Archived todos can't be toggled");
  EXPECT_EQ(row(0).status, "Archived");

  // A selected id that is not in the list and no selection at all give different refusals; none of
  // them records anything.
  app().selected_id = "gone";
  press({U"x"});
  EXPECT_EQ(app().status_message, "Selected todo not found");
  app().selected_id.reset();
  press({U"x"});
  EXPECT_EQ(app().status_message, "No todo selected");
  EXPECT_TRUE(link_->sent.empty());
}

TEST_F(ItemOperationsTest, SavingAnEditKeepsTheGoalTypeAndStoresTheFields) {
  store("plan", BoardDataType::Todo, test_now, "old");
  welk_core::core::testing::raw_exec(path(), "UPDATE board_data SET goal_type = 'monthly'");
  reload_items(app());
  // Title, then the type picker to Note, the status picker to Doing, then the content.
  press({U"e", U"my ", down, right, right, right, enter, right, right, enter, U"new ", ctrl('s')});
  EXPECT_EQ(app().status_message, "✓ Updated item: my plan");
  const BoardData& saved = row(0);
  EXPECT_EQ(saved.title, "my plan");
  EXPECT_EQ(saved.type_name, "Note");
  EXPECT_EQ(saved.status, "Doing");
  EXPECT_EQ(saved.goal_type, "monthly");
  EXPECT_EQ(saved.content, content_utils::markdown_to_document_json(std::nullopt, "new old"));
  // After the save the popup is closed, the app is back in Browse, and no item is being edited.
  EXPECT_EQ(app().mode, AppMode::Browse);
  EXPECT_FALSE(app().show_edit_popup);
  EXPECT_FALSE(app().editing_id);
}

TEST_F(ItemOperationsTest, StoreFailuresEndWithTheirTextAndChangeNothingElse) {
  store("kept");
  reload_items(app());
  press({U"n", U"draft"});
  // With the table gone, every store call fails with the same error text.
  welk_core::core::testing::raw_exec(path(), "DROP TABLE board_data");
  const std::string missing =
      "Query Error: error returned from database: (code: 1) no such table: board_data";

  press({ctrl('s')});
  EXPECT_EQ(app().status_message, "✗ Failed to create item: " + missing);
  // Create keeps its mode and popup, so the draft stays.
  EXPECT_EQ(app().mode, AppMode::Create);
  EXPECT_TRUE(app().show_new_popup);

  press({esc, U"/", U"line", enter});
  EXPECT_EQ(app().status_message, "✗ Quick Add failed: " + missing);
  // Quick add keeps its focus and text.
  EXPECT_EQ(app().focus, Focus::QuickAdd);
  EXPECT_EQ(app().quick_add_editor.lines(), std::vector<std::string>{"line"});

  press({esc, U"e"});
  // Editing fails earlier, when the items are fetched, and the popup does not open.
  EXPECT_EQ(app().status_message, "Failed to fetch items");
  EXPECT_FALSE(app().show_edit_popup);

  press({U"x"});
  EXPECT_EQ(app().status_message, "✗ Failed to toggle todo: " + missing);
  // A failed toggle leaves no row marked as changed.
  EXPECT_FALSE(app().recent_change);

  press({U"d", U"y"});
  EXPECT_EQ(app().status_message, "✗ Failed to delete item: " + missing);
  EXPECT_FALSE(app().show_delete_confirm);
  // No reload follows a failure, so the list still shows the item.
  EXPECT_EQ(app().list.items().size(), 1u);
  EXPECT_TRUE(link_->sent.empty());
}

TEST_F(ItemOperationsTest, EditingAnItemTheStoreNoLongerHasIsRefused) {
  store("kept");
  reload_items(app());
  // An id missing from the loaded list is refused before any mode change.
  app().selected_id = "not-loaded";
  press({U"e"});
  EXPECT_EQ(app().status_message, "Item not found");
  EXPECT_EQ(app().mode, AppMode::Browse);

  app().editing_id.reset();
  // Writing mode without an editing id: the save is refused and the mode stays.
  app().mode = AppMode::ContentOnly;
  app().edit_title_editor = TextEditor({"title"});
  press({ctrl('s')});
  EXPECT_EQ(app().status_message, "No item is being edited");
  EXPECT_EQ(app().mode, AppMode::ContentOnly);
}

TEST_F(ItemOperationsTest, SettingsAreSavedToTheConfigurationOrSilentlyNot) {
  // "S" opens the settings, the keys change some of them, and Esc closes and saves them to the
  // configuration.
  press({U"S", right, down, down, enter, down, enter, esc});
  EXPECT_EQ(app().status_message, "Settings saved");
  EXPECT_FALSE(app().show_settings);
  auto loaded = config::Config::load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->ui_settings, (config::UiSettingsConfig{.transparent_bg = false,
                                                           .panel_bg = false,
                                                           .unchecked_symbol = "circle",
                                                           .done_to_bottom = true}));

  // An unreadable configuration: the popup closes, the file stays, the settings still apply.
  const auto file = dir_.path() / ".config" / "vesk" / "config.toml";
  { std::ofstream(file) << "not = [toml"; }
  // With an unreadable file the save is skipped: the popup still closes, and the status reads
  // "Settings updated" instead of "Settings saved".
  press({U"S", enter, esc});
  EXPECT_FALSE(app().show_settings);
  EXPECT_EQ(app().status_message, "Settings updated");
  // The changed setting applies in the app even though the file could not be written.
  EXPECT_FALSE(app().done_to_bottom);
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not = [toml");
}

// Runs a virtual X server and points DISPLAY at it, so the clipboard works.
class CopyTest : public ItemOperationsTest {
 protected:
  // The clipboard's thread ends while its server and the log capture are still there.
  void TearDown() override { app().clipboard = Clipboard(); }

  // Built before display_, which needs its display name, and destroyed after it, so DISPLAY is
  // restored before the server stops.
  XvfbServer xvfb_;
  ScopedEnv display_{"DISPLAY", xvfb_.display()};
};

TEST_F(CopyTest, CopiesTheTitleAndTheContentAsMarkdown) {
  // The title mixes ASCII and multibyte characters, so first_chars must count characters rather
  // than bytes.
  const std::string title = "A title of forty characters, 四十个字符的标题!";
  // The title is under 100 characters, so first_chars returns it whole.
  ASSERT_EQ(first_chars(title, 100), title);
  store(title, BoardDataType::Todo, test_now,
        content_utils::markdown_to_document_json(std::nullopt, "# Head\n\n- [ ] task"));
  reload_items(app());
  press({U"c"});
  // The status shows only the first 30 characters of the title.
  EXPECT_EQ(app().status_message,
            "✓ Copied '" + std::string(first_chars(title, 30)) + "' to clipboard");
  // The clipboard holds the title, a blank line, then the content as Markdown ending in a newline.
  EXPECT_EQ(command_output("timeout 10 xclip -o -selection clipboard"),
            title + "\n\n# Head\n\n- [ ] task\n");
}

TEST_F(ItemOperationsTest, CopyWithoutADisplayTellsWhy) {
  // With DISPLAY unset the copy fails and gives the reason.
  ScopedEnv no_display("DISPLAY", std::nullopt);
  store("note");
  reload_items(app());
  press({U"c"});
  EXPECT_EQ(app().status_message, "✗ Clipboard not available: no X11 display: DISPLAY is not set");
  // Even without a display, a selection missing from the list reports "Item not found".
  app().selected_id = "gone";
  press({U"c"});
  EXPECT_EQ(app().status_message, "Item not found");
}

}  // namespace
}  // namespace vesk::tui::app
