#include "vesk/tui/app/item_list.hpp"

#include <gtest/gtest.h>

#include "vesk/tui/app/app_test_support.hpp"
#include "welk_core/prose/document_json.hpp"
#include "welk_core/prose/markdown_to_document.hpp"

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

BoardData todo(std::string title, std::int64_t created_at, std::int64_t updated_at = 0) {
  BoardData item;
  item.id = title;
  item.title = std::move(title);
  item.type_name = "Todo";
  item.status = "Todo";
  item.created_at = created_at;
  item.updated_at = updated_at != 0 ? updated_at : created_at;
  return item;
}

BoardData with(BoardData item, std::optional<std::int64_t> start, std::optional<std::int64_t> due,
               std::string status = "Todo", std::optional<std::int64_t> done = std::nullopt) {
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
    BoardData item;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"start tomorrow", with(todo("a", last_week), today_end + 1, std::nullopt), false},
      {"start at the last second of today", with(todo("a", last_week), today_end, std::nullopt), true},
      {"no start or due, created last week", todo("a", last_week), true},
      {"no start, due tomorrow, created today", with(todo("a", test_now), std::nullopt, today_end + hour), false},
      {"start present at 0 is the key", with(todo("a", test_now + 48 * hour), 0, today_end + hour), true},
      {"created tomorrow without start or due", todo("a", today_end + 1), false},
      {"done yesterday", with(todo("a", last_week), last_week, std::nullopt, "Done", today_start - 1), false},
      {"done today", with(todo("a", last_week), last_week, std::nullopt, "Done", today_start), true},
      {"done without done time, updated today", with(todo("a", last_week, test_now), last_week, std::nullopt, "Done"), true},
      {"done without done time, updated yesterday",
       with(todo("a", last_week, today_start - 1), last_week, std::nullopt, "Done"), false},
      {"lower-case done is not done", with(todo("a", last_week), last_week, std::nullopt, "done", last_week), true},
      {"done with a start tomorrow", with(todo("a", last_week), today_end + 1, std::nullopt, "Done", test_now), false},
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
  app().items = {
      with(todo("old key", last_week, test_now), last_week, std::nullopt),
      with(todo("tie first", last_week, last_week), test_now, std::nullopt),
      with(todo("done newest", last_week, test_now), test_now + hour, std::nullopt, "Done", test_now),
      with(todo("tie second", last_week, last_week), test_now, std::nullopt),
      with(todo("same key, updated later", last_week, test_now), test_now, std::nullopt),
      with(todo("lower-case done", last_week, test_now), test_now - hour, std::nullopt, "done"),
  };
  const std::vector<std::string> by_key = {"done newest",     "same key, updated later", "tie first",
                                           "tie second",      "lower-case done",         "old key"};
  EXPECT_EQ(shown_titles(app()), by_key);

  app().done_to_bottom = true;
  const std::vector<std::string> done_last = {"same key, updated later", "tie first",   "tie second",
                                              "lower-case done",         "old key",     "done newest"};
  EXPECT_EQ(shown_titles(app()), done_last);
}

TEST_F(ItemListTest, TabsMatchTheEnglishTypeNameExactly) {
  BoardData thought = todo("thought", last_week);
  thought.type_name = "Thought";
  BoardData alias = todo("alias", last_week);
  alias.type_name = "闪念";
  BoardData lower = todo("lower", last_week);
  lower.type_name = "todo";
  BoardData future_thought = thought;
  future_thought.title = "future thought";
  future_thought.start_time = today_end + 48 * hour;
  app().items = {thought, alias, lower, todo("todo", last_week), future_thought};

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

  switch_tab(app(), 3);
  app().list_state.selected = 0;
  select_next(app());
  select_previous(app());
  EXPECT_EQ(app().list_state.selected, 0u);
  EXPECT_EQ(app().selected_id, stored()[0].id);
}

TEST_F(ItemListTest, ReloadKeepsTheSelectionInsideTheListAndPointsTheKeysAtTheHighlightedRow) {
  store("one", BoardDataType::Todo, test_now - 2);
  store("two", BoardDataType::Todo, test_now - 1);
  const BoardData three = store("three", BoardDataType::Todo, test_now);
  reload_items(app());
  app().list_state.selected = 2;
  refresh_preview(app());
  ASSERT_EQ(app().selected_id, stored()[2].id);

  // A new row on top moves "one" down: the highlight stays on row 2, now "two", and so do the keys.
  store("new", BoardDataType::Todo, test_now + 1);
  reload_items(app());
  EXPECT_EQ(app().list_state.selected, 2u);
  EXPECT_EQ(app().selected_id, stored()[2].id);
  EXPECT_TRUE(app().preview->starts_with("# two\n"));

  // Shortened below the selection: the last row.
  for (const BoardData& row : stored()) {
    if (row.id != three.id) {
      ASSERT_TRUE(services::delete_board_data(db(), row.id));
    }
  }
  reload_items(app());
  EXPECT_EQ(app().list_state.selected, 0u);
  EXPECT_EQ(app().selected_id, three.id);

  // Emptied: no selection; the last preview stays.
  ASSERT_TRUE(services::delete_board_data(db(), three.id));
  app().list_state.offset = 4;
  reload_items(app());
  EXPECT_EQ(app().list_state, SelectionState{});
  EXPECT_EQ(app().selected_id, three.id);
  EXPECT_TRUE(app().preview->starts_with("# three\n"));
}

TEST_F(ItemListTest, AFailingReloadKeepsTheOldRowsSilently) {
  store("kept");
  reload_items(app());
  welk_core::core::testing::raw_exec(path(), "DROP TABLE board_data");
  reload_items(app());
  ASSERT_EQ(app().items.size(), 1u);
  EXPECT_EQ(app().items[0].title, "kept");
  EXPECT_FALSE(app().status_message);
}

TEST_F(ItemListTest, SwitchingTabsNamesTheTypeAndKeepsThePreviewOfAnEmptyTab) {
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
    EXPECT_EQ(app().preview, preview);
    EXPECT_EQ(app().selected_id, selected);
    EXPECT_EQ(app().list_state.selected, 0u);
  }
  next_tab(app());
  EXPECT_EQ(app().current_tab, 0);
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
  for (const auto& [content, summary] : cases) ids.push_back(store(content, BoardDataType::Note, test_now, content).id);
  reload_items(app());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(app().summaries.at(ids[i]).text, cases[i].second) << cases[i].first;
  }

  // Content changed behind the same update time: the old summary stays until the time moves.
  welk_core::core::testing::raw_exec(path(), "UPDATE board_data SET content = 'changed' WHERE id = '" + ids[0] + "'");
  ASSERT_TRUE(services::delete_board_data(db(), ids[1]));
  reload_items(app());
  EXPECT_EQ(app().summaries.at(ids[0]).text, std::string(50, 'a'));
  EXPECT_FALSE(app().summaries.contains(ids[1]));
  EXPECT_EQ(app().summaries.size(), cases.size() - 1);
  welk_core::core::testing::raw_exec(path(), "UPDATE board_data SET updated_at = updated_at + 1 WHERE id = '" + ids[0] + "'");
  reload_items(app());
  EXPECT_EQ(app().summaries.at(ids[0]).text, "changed");
}

TEST(PreviewMarkdown, TitleMetaLineAndContent) {
  welk_core::util::ScopedTimeZone zone("Asia/Shanghai");
  BoardData item = todo("  \t ", shanghai(2025, 1, 2, 9, 5));
  item.content = "plain *markdown*";
  EXPECT_EQ(preview_markdown(item),
            "# Untitled\n\n*Todo · Todo · Updated: 2025-01-02 09:05:00*\n\nplain *markdown*\n");

  item.title = " Report ";
  item.status = "Done";
  item.content = welk_core::prose::serialize_document(welk_core::prose::markdown_to_document("- [x] shipped"));
  EXPECT_EQ(preview_markdown(item),
            "# Report\n\n*Todo · Done · Updated: 2025-01-02 09:05:00 · Done: N/A*\n\n- [x] shipped\n\n");
  item.done_time = shanghai(2025, 1, 3, 18, 0);
  EXPECT_NE(preview_markdown(item).find("· Done: 2025-01-03 18:00:00*"), std::string::npos);
}

}  // namespace
}  // namespace vesk::tui::app
