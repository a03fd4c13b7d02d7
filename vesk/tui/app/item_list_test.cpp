#include "vesk/tui/app/item_list.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <thread>

#include "vesk/tui/app/app_test_support.hpp"
#include "vesk/tui/app/item_operations.hpp"
#include "vesk/tui/app/tabs.hpp"
#include "vesk/tui/im_notices.hpp"
#include "welk_core/prose/document_json.hpp"
#include "welk_core/prose/markdown_to_document.hpp"
#include "welk_core/util/log_capture_test_support.hpp"

namespace vesk::tui::app {
namespace {

using testing::AppTest;
using testing::shanghai;
using testing::shown_titles;
using testing::test_now;
namespace services = testing::services;

const std::int64_t hour = 3600;
const std::int64_t today_start = shanghai(2025, 3, 10);
const std::int64_t today_end = shanghai(2025, 3, 10, 23, 59, 59);
const std::int64_t last_week = test_now - 7 * 24 * hour;

BoardListRow todo(std::string title, std::int64_t created_at, std::int64_t updated_at = 0) {
  BoardListRow item;
  item.id = title;
  item.title = std::move(title);
  item.type_name = "Todo";
  item.status = "Todo";
  item.created_at = created_at;
  item.updated_at = updated_at != 0 ? updated_at : created_at;
  return item;
}

BoardListRow with(BoardListRow item, std::optional<std::int64_t> start,
                  std::optional<std::int64_t> due, std::string status = "Todo",
                  std::optional<std::int64_t> done = std::nullopt) {
  item.start_time = start;
  item.due_time = due;
  item.status = std::move(status);
  item.done_time = done;
  return item;
}

TEST(TodoTodayVisible, KeyAndDoneTimeAgainstTheLocalDay) {
  welk_core::util::ScopedTimeZone zone("Asia/Shanghai");
  const LocalDay today = local_day(test_now);
  ASSERT_EQ(today.start, today_start);
  ASSERT_EQ(today.end, today_end);

  struct Case {
    std::string name;
    BoardListRow item;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"start tomorrow", with(todo("a", last_week), today_end + 1, std::nullopt), false},
      {"start at the last second of today", with(todo("a", last_week), today_end, std::nullopt),
       true},
      {"no start or due, created last week", todo("a", last_week), true},
      {"no start, due tomorrow, created today",
       with(todo("a", test_now), std::nullopt, today_end + hour), false},
      {"start present at 0 is the key", with(todo("a", test_now + 48 * hour), 0, today_end + hour),
       true},
      {"created tomorrow without start or due", todo("a", today_end + 1), false},
      {"done yesterday",
       with(todo("a", last_week), last_week, std::nullopt, "Done", today_start - 1), false},
      {"done today", with(todo("a", last_week), last_week, std::nullopt, "Done", today_start),
       true},
      {"done without done time, updated today",
       with(todo("a", last_week, test_now), last_week, std::nullopt, "Done"), true},
      {"done without done time, updated yesterday",
       with(todo("a", last_week, today_start - 1), last_week, std::nullopt, "Done"), false},
      {"lower-case done is not done",
       with(todo("a", last_week), last_week, std::nullopt, "done", last_week), true},
      {"done with a start tomorrow",
       with(todo("a", last_week), today_end + 1, std::nullopt, "Done", test_now), false},
  };
  for (const Case& c : cases) EXPECT_EQ(todo_today_visible(c.item, today), c.shown) << c.name;
}

TEST(LocalDay, DaysWhoseMidnightDoesNotExistStillHaveBounds) {
  // Clocks in São Paulo jumped from 00:00 to 01:00 on 2018-11-04.
  welk_core::util::ScopedTimeZone zone("America/Sao_Paulo");
  const LocalDay day = local_day(welk_core::util::utc(2018, 11, 4, 15));
  EXPECT_LT(day.start, day.end);
  EXPECT_EQ(day.end - day.start, 23 * hour - 1);
}

TEST(FormatTimestamp, LocalTimeAndTheCalendarEdge) {
  welk_core::util::ScopedTimeZone zone("Asia/Shanghai");
  EXPECT_EQ(format_timestamp(0), "1970-01-01 08:00:00");
  EXPECT_EQ(format_timestamp(shanghai(2025, 1, 2, 9, 5)), "2025-01-02 09:05:00");
  EXPECT_EQ(format_timestamp(9'000'000'000'000'000), "Invalid date");
  EXPECT_EQ(format_timestamp(-9'000'000'000'000'000), "Invalid date");
}

class ItemListTest : public AppTest {};

TEST_F(ItemListTest, TodoTabOrdersByKeyThenUpdateAndKeepsStoreOrderOnTies) {
  // Items in store order; the Todo tab sorts by key, then update time, newest first.
  app().list.replace({
      with(todo("old key", last_week, test_now), last_week, std::nullopt),
      with(todo("tie first", last_week, last_week), test_now, std::nullopt),
      with(todo("done newest", last_week, test_now), test_now + hour, std::nullopt, "Done",
           test_now),
      with(todo("tie second", last_week, last_week), test_now, std::nullopt),
      with(todo("same key, updated later", last_week, test_now), test_now, std::nullopt),
      with(todo("lower-case done", last_week, test_now), test_now - hour, std::nullopt, "done"),
  });
  const std::vector<std::string> by_key = {"done newest", "same key, updated later", "tie first",
                                           "tie second",  "lower-case done",         "old key"};
  EXPECT_EQ(shown_titles(app()), by_key);

  app().done_to_bottom = true;
  const std::vector<std::string> done_last = {
      "same key, updated later", "tie first", "tie second",
      "lower-case done",         "old key",   "done newest"};
  EXPECT_EQ(shown_titles(app()), done_last);
}

TEST_F(ItemListTest, TabsMatchTheEnglishTypeNameExactly) {
  BoardListRow thought = todo("thought", last_week);
  thought.type_name = "Thought";
  BoardListRow alias = todo("alias", last_week);
  alias.type_name = "闪念";
  BoardListRow lower = todo("lower", last_week);
  lower.type_name = "todo";
  BoardListRow future_thought = thought;
  future_thought.title = "future thought";
  future_thought.start_time = today_end + 48 * hour;
  app().list.replace({thought, alias, lower, todo("todo", last_week), future_thought});

  EXPECT_EQ(shown_titles(app()), std::vector<std::string>{"todo"});
  app().current_tab = 1;
  // Only the Todo tab filters by day and sorts.
  EXPECT_EQ(shown_titles(app()), (std::vector<std::string>{"thought", "future thought"}));
}

TEST_F(ItemListTest, SelectionWrapsAndDoesNothingOnAnEmptyTab) {
  store("one", BoardDataType::Todo, test_now - 2);
  store("two", BoardDataType::Todo, test_now - 1);
  store("three", BoardDataType::Todo, test_now);
  reload_items(app());
  ASSERT_EQ(shown_titles(app()), (std::vector<std::string>{"three", "two", "one"}));

  select_previous(app());
  EXPECT_EQ(app().list_state.selected, 2u);
  EXPECT_EQ(app().selected_id, stored()[2].id);
  select_next(app());
  EXPECT_EQ(app().list_state.selected, 0u);
  EXPECT_EQ(app().selected_id, stored()[0].id);
  EXPECT_TRUE(app().preview->starts_with("# three\n"));

  app().list_state.selected.reset();
  select_previous(app());
  EXPECT_EQ(app().list_state.selected, 0u);
  app().list_state.selected = 7;  // beyond the list
  select_next(app());
  EXPECT_EQ(app().list_state.selected, 0u);

  // An empty tab selects nothing: no key may act on the other tab's item.
  switch_tab(app(), 3);
  app().list_state.selected = 0;
  select_next(app());
  select_previous(app());
  EXPECT_EQ(app().list_state.selected, 0u);
  EXPECT_FALSE(app().selected_id);
}

TEST_F(ItemListTest, ReloadKeepsTheSelectionOnItsItemAndPointsTheKeysAtTheHighlightedRow) {
  const BoardData one = store("one", BoardDataType::Todo, test_now - 2);
  store("two", BoardDataType::Todo, test_now - 1);
  const BoardData three = store("three", BoardDataType::Todo, test_now);
  reload_items(app());
  app().list_state.selected = 2;
  refresh_preview(app());
  ASSERT_EQ(app().selected_id, one.id);

  // A new row from elsewhere on top moves "one" down: the highlight and the keys follow it.
  const std::string added = store("new", BoardDataType::Todo, test_now + 1).id;
  reload_changed_items(app(), std::span(&added, 1), Keep::Item);
  EXPECT_EQ(app().list_state.selected, 3u);
  EXPECT_EQ(app().selected_id, one.id);
  EXPECT_TRUE(app().preview->starts_with("# one\n"));
  // After the user's own change the row stays, and the keys go to the item now on it.
  store("newest", BoardDataType::Todo, test_now + 2);
  reload_items(app());
  EXPECT_EQ(app().list_state.selected, 3u);
  EXPECT_EQ(app().selected_id, stored()[3].id);
  app().list_state.selected = 4;
  refresh_preview(app());
  ASSERT_EQ(app().selected_id, one.id);

  // The selected item gone and the list shortened below the selection: the last row.
  for (const BoardData& row : stored()) {
    if (row.id != three.id) {
      ASSERT_TRUE(services::delete_board_data(db(), row.id));
    }
  }
  reload_items(app(), Keep::Item);
  EXPECT_EQ(app().list_state.selected, 0u);
  EXPECT_EQ(app().selected_id, three.id);

  // Emptied: nothing selected, nothing to act on.
  ASSERT_TRUE(services::delete_board_data(db(), three.id));
  app().list_state.offset = 4;
  reload_items(app());
  EXPECT_EQ(app().list_state, SelectionState{});
  EXPECT_FALSE(app().selected_id);
  EXPECT_FALSE(app().preview);
}

TEST_F(ItemListTest, WritesOfOtherConnectionsAreLoadedWithTheHighlightOnTheSameItem) {
  store("one", BoardDataType::Todo, test_now - 1);
  const BoardData two = store("two", BoardDataType::Todo, test_now - 2);
  reload_items(app());
  select_next(app());
  ASSERT_EQ(app().selected_id, two.id);
  // Looks come with a gap between them while writes keep coming; the first one at once.
  auto now = std::chrono::steady_clock::now();
  // Well past the gap: a slow look (a loaded machine, a sanitizer) spaces the next one further.
  const auto next_look = [&] { return now += std::chrono::minutes(1); };
  EXPECT_FALSE(reload_if_written_elsewhere(app(), next_look()));
  store("own", BoardDataType::Todo, test_now - 3);  // the run's own connection: told apart
  EXPECT_FALSE(reload_if_written_elsewhere(app(), next_look()));

  auto other = welk_core::core::open_database("sqlite:" + path());
  ASSERT_TRUE(other);
  services::BoardDataInput rename;
  rename.id = two.id;
  rename.title = "renamed";
  ASSERT_TRUE(services::update_board_data(*other, rename, [] { return test_now; }));
  services::BoardDataInput add;
  add.title = "added";
  add.start_time = test_now;
  ASSERT_TRUE(services::create_board_data(*other, add, [] { return test_now; }));

  EXPECT_TRUE(reload_if_written_elsewhere(app(), next_look()));
  EXPECT_EQ(shown_titles(app()), (std::vector<std::string>{"added", "one", "renamed", "own"}));
  EXPECT_EQ(app().list_state.selected, 2u);
  EXPECT_EQ(app().selected_id, two.id);
  EXPECT_TRUE(app().preview->starts_with("# renamed\n"));

  // A write soon after one taken in waits for the gap to pass.
  ASSERT_TRUE(services::delete_board_data(*other, two.id));
  EXPECT_FALSE(reload_if_written_elsewhere(app(), now + outside_look_gap / 2));
  EXPECT_TRUE(reload_if_written_elsewhere(app(), next_look()));
  EXPECT_EQ(shown_titles(app()), (std::vector<std::string>{"added", "one", "own"}));
  EXPECT_FALSE(reload_if_written_elsewhere(app(), next_look()));
}

// Another program's change that keeps the version and every size: a status or type of the same
// length.
TEST_F(ItemListTest, AnotherProgramsChangeOfStatusOrTypeAloneIsSeen) {
  const struct {
    std::string change;
    std::string status, type_name;
  } cases[] = {
      {"status = 'Done'", "Done", "Todo"},
      {"type_name = 'Note'", "Todo", "Note"},
  };
  // Well past the gap between looks, each time.
  auto now = std::chrono::steady_clock::now();
  const auto next_look = [&] { return now += std::chrono::minutes(1); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    welk_core::core::testing::raw_exec(path(), "DELETE FROM board_data");
    const BoardData item = store("plan", BoardDataType::Todo, test_now);
    reload_items(app());
    reload_if_written_elsewhere(app(), next_look());
    welk_core::core::testing::raw_exec(path(), "UPDATE board_data SET " + c.change);
    ASSERT_TRUE(reload_if_written_elsewhere(app(), next_look()));
    const BoardListRow* shown = app().list.find(item.id);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->status, c.status);
    EXPECT_EQ(shown->type_name, c.type_name);
  }
}

TEST_F(ItemListTest, WhileAnotherProgramHoldsTheBoardTheScreenKeepsWhatItShowsWithoutWaiting) {
  const BoardData one = store("one", BoardDataType::Todo, test_now - 1);
  store("two", BoardDataType::Todo, test_now - 2);
  reload_items(app());
  auto sync = db().connect_again();
  ASSERT_TRUE(sync);
  services::BoardDataInput rename;
  rename.id = one.id;
  rename.title = "renamed";
  ASSERT_TRUE(services::update_board_data(*sync, rename, [] { return test_now; }));

  welk_core::core::testing::OtherProgram other(path());
  ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  // Let go of only after a while: a look that waited for the board would see the rename.
  std::jthread lets_go([&] {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    other.exec("COMMIT");
  });
  auto now = std::chrono::steady_clock::now();
  place_received_changes(app(), std::vector<std::string>{one.id});
  EXPECT_FALSE(reload_if_written_elsewhere(app(), now));
  EXPECT_EQ(shown_titles(app()), (std::vector<std::string>{"one", "two"}));
  lets_go.join();

  EXPECT_TRUE(reload_if_written_elsewhere(app(), now + outside_look_gap));
  EXPECT_EQ(shown_titles(app()), (std::vector<std::string>{"renamed", "two"}));
}

// Another program stored a value of another kind in one row: the other rows show, the status
// says that an item could not be read, the log names it and the column, the row stays as stored,
// and later writes of other programs are still taken in.
TEST_F(ItemListTest, ARowThatDoesNotReadHidesNoOtherRow) {
  const struct {
    std::string column, value, logged;
  } cases[] = {
      {"content", "X'00ff'", "column 'content'"},
      {"title", "X'41'", "column 'title'"},
      {"created_at", "'soon'", "column 'created_at'"},
      {"start_time", "'tomorrow'", "column 'start_time'"},
      {"id", "X'01'", "in row 3"},
  };
  auto now = std::chrono::steady_clock::now();
  const auto next_look = [&] { return now += std::chrono::minutes(1); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column + " = " + c.value);
    welk_core::core::testing::raw_exec(path(), "DELETE FROM board_data");
    std::vector<BoardData> items;
    for (int i = 0; i < 5; ++i)
      items.push_back(store(fmt::format("item {}", i), BoardDataType::Todo, test_now - i));
    const std::string odd =
        fmt::format("rowid = (SELECT rowid FROM board_data WHERE id = '{}')", items[2].id);
    welk_core::core::testing::raw_exec(
        path(), fmt::format("UPDATE board_data SET {} = {} WHERE {}", c.column, c.value, odd));
    const auto stored_odd = [&] {
      return welk_core::core::testing::raw_rows(
          path(), fmt::format("SELECT quote({}) FROM board_data WHERE {}", c.column, odd));
    };
    const auto odd_as_stored = stored_odd();

    welk_core::util::LogCapture log("vesk::tui::app");
    app().status_message.reset();
    reload_items(app());
    EXPECT_EQ(shown_titles(app()),
              (std::vector<std::string>{"item 0", "item 1", "item 3", "item 4"}));
    EXPECT_EQ(app().status_message,
              "⚠ 1 item could not be read and is not shown: the log names it and its column");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find(c.logged), std::string::npos) << log.lines()[0];
    if (c.column != "id") {
      EXPECT_NE(log.lines()[0].find(items[2].id), std::string::npos);
    }

    // Told once: the next reload leaves the status and the log as they are.
    app().set_status_message("✓ Added: x");
    reload_items(app());
    EXPECT_EQ(app().status_message, "✓ Added: x");
    EXPECT_EQ(log.lines().size(), 1u);

    reload_if_written_elsewhere(app(), next_look());
    welk_core::core::testing::raw_exec(
        path(),
        fmt::format("UPDATE board_data SET title = 'renamed' WHERE id = '{}'", items[4].id));
    ASSERT_TRUE(reload_if_written_elsewhere(app(), next_look()));
    EXPECT_EQ(shown_titles(app()),
              (std::vector<std::string>{"item 0", "item 1", "item 3", "renamed"}));
    EXPECT_EQ(stored_odd(), odd_as_stored);
  }
}

TEST_F(ItemListTest, AFailingReloadKeepsTheOldRowsSilently) {
  store("kept");
  reload_items(app());
  welk_core::core::testing::raw_exec(path(), "DROP TABLE board_data");
  reload_items(app());
  ASSERT_EQ(app().list.items().size(), 1u);
  EXPECT_EQ(app().list.items()[0].title, "kept");
  EXPECT_FALSE(app().status_message);
}

TEST_F(ItemListTest, SwitchingTabsNamesTheTypeAndSelectsNothingOnAnEmptyTab) {
  store("todo");
  reload_items(app());
  const auto preview = app().preview;
  const auto selected = app().selected_id;
  ASSERT_TRUE(selected);

  const std::vector<std::pair<std::uint8_t, std::string>> labels = {
      {3, "碎碎念"}, {4, "链接"}, {5, "日记"}, {6, "图片"}, {11, "Feed流"}, {17, "其他"}};
  for (const auto& [tab, label] : labels) {
    switch_tab(app(), tab);
    EXPECT_EQ(app().status_message, "Switched to " + label);
    EXPECT_FALSE(app().preview);
    EXPECT_FALSE(app().selected_id);
    EXPECT_EQ(app().list_state.selected, 0u);
  }
  next_tab(app());
  EXPECT_EQ(app().current_tab, 0);
  EXPECT_EQ(app().preview, preview);
  EXPECT_EQ(app().selected_id, selected);
  prev_tab(app());
  EXPECT_EQ(app().current_tab, 17);
}

TEST_F(ItemListTest, SummariesAreCutAtFiftyCharactersAndRemadeOnlyWhenTheUpdateTimeChanges) {
  const std::string fifty_cjk = [] {
    std::string s;
    for (int i = 0; i < 50; ++i) s += "汉";
    return s;
  }();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string(50, 'a'), std::string(50, 'a')},
      {std::string(51, 'a'), std::string(50, 'a') + "..."},
      {fifty_cjk, fifty_cjk},
      {fifty_cjk + "字", fifty_cjk + "..."},
      {"# Heading\n\n**bold** text", "Heading bold text"},
  };
  std::vector<std::string> ids;
  for (const auto& [content, summary] : cases)
    ids.push_back(store(content, BoardDataType::Note, test_now, content).id);
  reload_items(app());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(app().list.summaries().at(ids[i]).text, cases[i].second) << cases[i].first;
  }
  EXPECT_EQ(app().list.summaries().at(ids[4]).words,
            8u);  // "#", "Heading", "**bold**", "text" in title and content

  // Content changed behind the same update time: the old summary stays until the time moves.
  welk_core::core::testing::raw_exec(
      path(), "UPDATE board_data SET content = 'changed' WHERE id = '" + ids[0] + "'");
  ASSERT_TRUE(services::delete_board_data(db(), ids[1]));
  reload_items(app());
  EXPECT_EQ(app().list.summaries().at(ids[0]).text, std::string(50, 'a'));
  EXPECT_FALSE(app().list.summaries().contains(ids[1]));
  EXPECT_EQ(app().list.summaries().size(), cases.size() - 1);
  welk_core::core::testing::raw_exec(
      path(), "UPDATE board_data SET updated_at = updated_at + 1 WHERE id = '" + ids[0] + "'");
  reload_items(app());
  EXPECT_EQ(app().list.summaries().at(ids[0]).text, "changed");
  EXPECT_EQ(app().list.summaries().at(ids[0]).words, 2u);
}

TEST(PreviewMarkdown, TitleMetaLineAndContent) {
  welk_core::util::ScopedTimeZone zone("Asia/Shanghai");
  BoardListRow item = todo("  \t ", shanghai(2025, 1, 2, 9, 5));
  item.content = "plain *markdown*";
  EXPECT_EQ(preview_markdown(item),
            "# Untitled\n\n*Todo · Todo · Updated: 2025-01-02 09:05:00*\n\nplain *markdown*\n");

  item.title = " Report ";
  item.status = "Done";
  item.content =
      welk_core::prose::serialize_document(welk_core::prose::markdown_to_document("- [x] shipped"));
  EXPECT_EQ(
      preview_markdown(item),
      "# Report\n\n*Todo · Done · Updated: 2025-01-02 09:05:00 · Done: N/A*\n\n- [x] shipped\n\n");
  item.done_time = shanghai(2025, 1, 3, 18, 0);
  EXPECT_NE(preview_markdown(item).find("· Done: 2025-01-03 18:00:00*"), std::string::npos);
}

// Changes brought into the loaded list item by item, checked against a full reload of the same
// store after every step: the list, its order, the summaries, the selection and the preview.
class ChangedItemsTest : public AppTest {
 protected:
  // What a full reload shows, starting from the state the change found.
  struct Before {
    SelectionState list_state;
    std::optional<std::string> selected_id;
    std::optional<std::string> preview;
  };

  Before before() const { return {app_->list_state, app_->selected_id, app_->preview}; }

  // `after` is what the operation does after its reload (the delete's reselection). An operation
  // that changed nothing reloads nothing: the items still match a reload, the selection stays.
  void expect_as_reloaded(const Before& was, const std::string& step,
                          const std::function<void(App&)>& after = {}, bool changed = true,
                          Keep keep = Keep::Row) {
    // A reference summarized from nothing: a kept summary is kept by its item's second, which
    // two changes within one second share.
    reference_.emplace(App::create(db(), [this] { return now_; }));
    App& fresh = *reference_;
    fresh.list = ItemList(app().list.page_size());
    fresh.current_tab = app().current_tab;
    fresh.done_to_bottom = app().done_to_bottom;
    fresh.list_state = was.list_state;
    fresh.selected_id = was.selected_id;
    fresh.preview = was.preview;
    reload_items(fresh, keep);
    if (after) after(fresh);
    if (!changed) {
      fresh.list_state = was.list_state;
      fresh.selected_id = was.selected_id;
      fresh.preview = was.preview;
    }

    SCOPED_TRACE(step);
    ASSERT_EQ(app().list.items().size(), fresh.list.items().size());
    for (std::size_t i = 0; i < fresh.list.items().size(); ++i) {
      ASSERT_EQ(app().list.items()[i], fresh.list.items()[i])
          << "row " << i << ": " << app().list.items()[i].id << " vs " << fresh.list.items()[i].id;
    }
    ASSERT_EQ(app().list.summaries().size(), fresh.list.summaries().size());
    EXPECT_EQ(app().list.summary_words(), fresh.list.summary_words());
    for (const auto& [id, summary] : fresh.list.summaries()) {
      ASSERT_TRUE(app().list.summaries().contains(id)) << id;
      EXPECT_EQ(app().list.summaries().at(id).text, summary.text) << id;
      EXPECT_EQ(app().list.summaries().at(id).updated_at, summary.updated_at) << id;
      // What the tab counts and the dashboard add up.
      EXPECT_EQ(app().list.summaries().at(id).facts, summary.facts) << id;
    }
    EXPECT_EQ(app().list.facts(), fresh.list.facts());
    EXPECT_EQ(shown_titles(app()), shown_titles(fresh));
    EXPECT_EQ(app().list_state.selected, fresh.list_state.selected);
    EXPECT_EQ(app().selected_id, fresh.selected_id);
    EXPECT_EQ(app().preview, fresh.preview);
  }

  // `count` items in one transaction, created a minute apart with every third time shared.
  void fill(int count) {
    using welk_core::core::SqlValue;
    ASSERT_TRUE(db().execute("BEGIN", {}));
    for (int i = 0; i < count; ++i) {
      const std::int64_t created = test_now - 60 * (i - i % 3);
      ASSERT_TRUE(db().execute(
          "INSERT INTO board_data (id, type_name, content, title, created_at, updated_at, status, "
          "start_time, "
          "due_time, pin, favo, share) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0)",
          {SqlValue{fmt::format("fill-{:05}", i)}, SqlValue{type_name(i % 3 == 0 ? 0 : i)},
           SqlValue{fmt::format("**body** {}", i)}, SqlValue{fmt::format("item {}", i)},
           SqlValue{created}, SqlValue{created},
           SqlValue{std::string(statuses[i % statuses.size()])}, SqlValue{created - hour},
           SqlValue{created + hour}}));
    }
    ASSERT_TRUE(db().execute("COMMIT", {}));
  }

  static std::string type_name(int i) {
    return std::string(welk_core::entity::to_string(
        static_cast<BoardDataType>(i % welk_core::entity::board_data_type_count)));
  }

  // An id of the store, loaded or not.
  std::optional<std::string> any_stored_id() {
    using welk_core::core::DatabaseError;
    using welk_core::core::Row;
    auto count = db().query_first("SELECT count(*) AS n FROM board_data", {},
                                  [](const Row& row) -> std::expected<std::int64_t, DatabaseError> {
                                    auto n = row.integer("n");
                                    if (!n) return std::unexpected(n.error());
                                    return n->value_or(0);
                                  });
    if (!count || !*count || **count == 0) return std::nullopt;
    const std::int64_t at = static_cast<std::int64_t>(rng_() % static_cast<std::uint64_t>(**count));
    auto id = db().query_first("SELECT id FROM board_data ORDER BY id LIMIT 1 OFFSET ?", {at},
                               [](const Row& row) -> std::expected<std::string, DatabaseError> {
                                 auto text = row.text("id");
                                 if (!text) return std::unexpected(text.error());
                                 return text->value_or("");
                               });
    return id ? *id : std::nullopt;
  }

  void select_random_row() {
    const std::size_t n = filtered_items(app()).size();
    if (n == 0) return;
    app().list_state.selected = rng_() % n;
    refresh_preview(app());
  }

  std::int64_t random_created_at(int span_minutes) {
    // Now, a tie with an existing time, or anywhere across the board.
    switch (rng_() % 3) {
      case 0: return now_;
      case 1: return test_now - 60 * static_cast<std::int64_t>(rng_() % span_minutes / 3 * 3);
      default: return test_now - 60 * static_cast<std::int64_t>(rng_() % span_minutes) - 7;
    }
  }

  // One incoming change of the store, reported the way the IM service reports it, or, without
  // `events`, written by another program through `via`.
  void incoming(welk_core::im_core::ImEventSender* events, int span_minutes,
                const welk_core::core::DatabaseHandle& via) {
    const int kind = static_cast<int>(rng_() % 3);
    services::BoardDataInput request;
    request.title = fmt::format("synced {}", rng_() % 1000);
    request.content = "synced *body*";
    request.board_type = static_cast<BoardDataType>(
        rng_() % 3 == 0 ? 0 : rng_() % welk_core::entity::board_data_type_count);
    request.status = std::string(statuses[rng_() % statuses.size()]);
    request.created_at = random_created_at(span_minutes);
    const auto tell = [&](welk_core::im_core::im_event::BoardChanged changed) {
      if (events != nullptr) events->send(std::move(changed));
    };
    if (kind == 0) {
      auto created = services::create_board_data(via, std::move(request), [this] { return now_; });
      ASSERT_TRUE(created) << created.error();
      tell({created->id, created->title, "created"});
      return;
    }
    const auto id = any_stored_id();
    if (!id) return;
    if (kind == 1) {
      request.id = id;
      auto updated = services::update_board_data(via, std::move(request), [this] { return now_; });
      ASSERT_TRUE(updated) << updated.error();
      tell({*id, updated->title, "updated"});
    } else {
      ASSERT_TRUE(services::delete_board_data(via, *id));
      tell({*id, "", "deleted"});
    }
  }

  // `steps` random operations of the keyboard and of incoming sync on a board of `count` items.
  void run_random_operations(int count, int steps) {
    fill(count);
    auto [sender, receiver] =
        welk_core::im_core::ImEventChannel::open(welk_core::im_core::im_event_channel_capacity);
    app().im_events.emplace(std::move(receiver));
    reload_items(app());
    const int span_minutes = count + 30;
    const auto other_program = db().connect_again();
    ASSERT_TRUE(other_program);
    auto look_at = std::chrono::steady_clock::now();

    for (int step = 0; step < steps; ++step) {
      if (rng_() % 4 == 0) ++now_;
      const int op = static_cast<int>(rng_() % 10);
      std::function<void(App&)> after;
      const std::string name = fmt::format("step {} op {}", step, op);
      switch (op) {
        case 0: {
          app().focus = Focus::QuickAdd;
          app().quick_add_editor = TextEditor({fmt::format(" quick {} ", step)});
          const Before was = before();
          submit_quick_add(app());
          ASSERT_NO_FATAL_FAILURE(expect_as_reloaded(was, name));
          break;
        }
        case 1: {
          open_new_item(app());
          app().new_title_editor = TextEditor({fmt::format("new {}", step)});
          app().new_content_editor = TextEditor({"- a", "- b"});
          app().new_type = static_cast<BoardDataType>(
              rng_() % 2 == 0 ? 0 : rng_() % welk_core::entity::board_data_type_count);
          const Before was = before();
          create_item(app());
          ASSERT_NO_FATAL_FAILURE(expect_as_reloaded(was, name));
          break;
        }
        case 2: {
          select_random_row();
          open_edit(app());
          if (app().mode != AppMode::Edit) break;
          app().edit_title_editor = TextEditor({fmt::format("edited {}", step)});
          app().edit_type =
              static_cast<BoardDataType>(rng_() % welk_core::entity::board_data_type_count);
          app().edit_status = std::string(statuses[rng_() % statuses.size()]);
          const Before was = before();
          ASSERT_TRUE(save_edited_item(app()));
          ASSERT_NO_FATAL_FAILURE(expect_as_reloaded(was, name));
          break;
        }
        case 3: {
          if (app().current_tab != 0) switch_tab(app(), 0);
          select_random_row();
          const Before was = before();
          app().status_message.reset();
          toggle_todo(app());
          const bool toggled =
              app().status_message == "✓ Checked" || app().status_message == "↺ Unchecked";
          ASSERT_NO_FATAL_FAILURE(
              expect_as_reloaded(was, name, [](App& a) { refresh_preview(a); }, toggled));
          break;
        }
        case 4: {
          select_random_row();
          app().request_delete();
          const Before was = before();
          delete_pending(app());
          if (!app().status_message->starts_with("✓ Deleted")) {
            ASSERT_NO_FATAL_FAILURE(expect_as_reloaded(was, name, {}, false));
            break;
          }
          ASSERT_NO_FATAL_FAILURE(expect_as_reloaded(was, name, [](App& a) {
            a.selected_id.reset();
            if (!a.list.items().empty()) {
              a.list_state.selected = 0;
              refresh_preview(a);
            }
          }));
          break;
        }
        case 5:
        case 6:
        case 7: {
          // One to three changes arrive before the next frame drains them.
          const Before was = before();
          const int burst = 1 + static_cast<int>(rng_() % (op == 7 ? 3 : 1));
          for (int i = 0; i < burst; ++i)
            ASSERT_NO_FATAL_FAILURE(incoming(&sender, span_minutes, db()));
          const auto changed = drain_im_events(app()).changed;
          if (!changed.empty()) reload_changed_items(app(), changed);
          ASSERT_NO_FATAL_FAILURE(expect_as_reloaded(was, name, {}, !changed.empty()));
          // Another program writes, unannounced; the next look takes it in.
          const Before unannounced = before();
          for (int i = 0; i < burst; ++i)
            ASSERT_NO_FATAL_FAILURE(incoming(nullptr, span_minutes, *other_program));
          look_at += std::chrono::minutes(1);
          const bool taken = reload_if_written_elsewhere(app(), look_at);
          ASSERT_NO_FATAL_FAILURE(
              expect_as_reloaded(unannounced, name + " elsewhere", {}, taken, Keep::Item));
          break;
        }
        case 8:
          switch_tab(app(), static_cast<std::uint8_t>(rng_() % 3 == 0 ? 0 : rng_() % tab_count));
          break;
        default:
          if (rng_() % 4 == 0) app().done_to_bottom = !app().done_to_bottom;
          select_random_row();
          break;
      }
    }
  }

  static constexpr std::array<std::string_view, 4> statuses = {"Todo", "Doing", "Done", "Archived"};
  std::mt19937 rng_{26};
  std::optional<App> reference_;
};

TEST_F(ChangedItemsTest, RandomOperationsShowWhatAFullReloadShows) {
  run_random_operations(300, 1000);
}

// A page as small as a test can fill quickly; the page's end behaves the same at any size.
constexpr std::uint64_t small_page = 40;

// Around the page's end: changes push items out of the loaded page and let others in.
TEST_F(ChangedItemsTest, RandomOperationsAtTheItemLimitShowWhatAFullReloadShows) {
  app().list = ItemList(small_page);
  run_random_operations(static_cast<int>(small_page) - 5, 250);
}

TEST_F(ChangedItemsTest, AQuickAddAndADeleteAtTheLimitMoveThePageEnd) {
  app().list = ItemList(small_page);
  fill(static_cast<int>(small_page));
  reload_items(app());
  const std::string last = app().list.items().back().id;
  ASSERT_EQ(app().list.items().size(), small_page);

  // The new item comes in on top and the last loaded one goes out.
  ++now_;
  app().quick_add_editor = TextEditor({"on top"});
  Before was = before();
  submit_quick_add(app());
  ASSERT_NO_FATAL_FAILURE(expect_as_reloaded(was, "quick add"));
  EXPECT_EQ(app().list.items().front().title, "on top");
  EXPECT_EQ(app().list.find(last), nullptr);
  EXPECT_FALSE(app().list.summaries().contains(last));
  // Out of the page, it is out of reach of the edit popup too.
  app().selected_id = last;
  open_edit(app());
  EXPECT_EQ(app().status_message, "Item not found");
  EXPECT_EQ(app().mode, AppMode::Browse);

  // Deleting a loaded item lets the one pushed out back in at the end.
  switch_tab(app(), 0);
  select_random_row();
  app().request_delete();
  was = before();
  delete_pending(app());
  ASSERT_NO_FATAL_FAILURE(expect_as_reloaded(was, "delete", [](App& a) {
    a.selected_id.reset();
    a.list_state.selected = 0;
    refresh_preview(a);
  }));
  EXPECT_EQ(app().list.items().back().id, last);
  EXPECT_TRUE(app().list.summaries().contains(last));
}

// A burst's changes are placed one at a time against a store that already holds all of them.
TEST_F(ChangedItemsTest, ABurstAroundThePageEndShowsWhatAFullReloadShows) {
  app().list = ItemList(small_page);
  fill(static_cast<int>(small_page) + 6);
  reload_items(app());
  const std::string last = app().list.items().back().id;
  const std::string inside = app().list.items()[small_page - 10].id;
  const std::int64_t last_created = app().list.items().back().created_at;
  const auto move_to = [&](const std::string& id, std::int64_t created_at) {
    ASSERT_TRUE(
        db().execute("UPDATE board_data SET created_at = ? WHERE id = ?",
                     {welk_core::core::SqlValue{created_at}, welk_core::core::SqlValue{id}}));
  };
  // The last loaded item moves past rows the page does not hold; a loaded one moves to just after
  // the new end, so the row let in there is its newer version while the older one is still loaded.
  move_to(last, test_now - 60 * 1000);
  move_to(inside, last_created + 1);
  const Before was = before();
  const std::vector<std::string> changed{last, inside};
  reload_changed_items(app(), changed);
  ASSERT_NO_FATAL_FAILURE(expect_as_reloaded(was, "burst"));
}

}  // namespace
}  // namespace vesk::tui::app
