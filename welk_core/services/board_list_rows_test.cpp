/*
 * Checks the lean list rows against the whole-row reads for the same pages, the default order's
 * tie-breaking, and the `board_row_after` and `find_board_row` lookups. It also checks that stored
 * values which do not read fail with the same text the whole-row reader gives. The fixture's
 * `db()` starts with no items, so each fixture test calls `store` before it lists.
 */
#include "welk_core/services/board_list_rows.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>

#include "welk_core/core/files_test_support.hpp"
#include "welk_core/entity/board_data_column.hpp"

namespace welk_core::services {
namespace {

using board_data_services::BoardDataInput;
using board_data_services::BoardSortField;
using board_data_services::SortOrder;
using entity::BoardData;

class BoardListRowsTest : public core::testing::OpenedDatabase {
 protected:
  // Items "i00".."i{n}" in storage order; created_at cycles through three values so that many
  // items tie, and the other columns differ from item to item.
  void store(int count) {
    for (int i = 0; i < count; ++i) {
      BoardDataInput request;
      // (i * 7) % count visits each value once when count shares no factor with 7, as 20 does; i =
      // 3 gives 21 % 20 = 1, so the id is "i01".
      request.id = fmt::format("i{:02}", (i * 7) % count);  // ids do not follow storage order
      request.title = fmt::format("title {}", (i * 5) % count);
      request.content = fmt::format("content {}", i);
      request.board_type = static_cast<entity::BoardDataType>(i % entity::board_data_type_count);
      request.status = i % 3 == 0 ? "Done" : "Todo";
      // With 20 items, created_at 100 goes to seven items (i = 0, 3, …, 18), 101 to seven and 102
      // to six, so every created_at value has ties.
      request.created_at = 100 + i % 3;
      request.updated_at = 1000 - i;
      if (i % 2 == 0) request.start_time = 50 + i;
      if (i % 3 != 1) request.due_time = 70 + i;
      if (i % 3 == 0) request.done_time = 90 + i;
      auto created = board_data_services::create_board_data(db(), std::move(request));
      // A fatal assertion in a helper returns only from `store`; the test goes on with fewer items
      // and fails at its own checks.
      ASSERT_TRUE(created) << created.error();
    }
  }
};

// Field by field by name, so that a lean field read from another column shows.
BoardListRow lean(const BoardData& row) {
  // Whole rows carry no storage order, so rowid stays 0 here and is zeroed on the lean side too.
  return {.id = row.id,
          .type_name = row.type_name,
          .content = row.content,
          .title = row.title,
          .created_at = row.created_at,
          .updated_at = row.updated_at,
          .status = row.status,
          .start_time = row.start_time,
          .due_time = row.due_time,
          .done_time = row.done_time,
          .rowid = 0};
}

TEST_F(BoardListRowsTest, PagesMatchTheWholeRowsInEveryOrder) {
  store(20);
  // Page number at the top of the range, where page times size (2) cannot fit in 64 bits; both
  // readers must give the same result.
  constexpr std::uint64_t all = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t page;
    std::uint64_t size;
    std::optional<BoardSortField> field;
    std::optional<SortOrder> order;
  };
  // Covers the default order, several sort fields, a field with no order given, a zero page size
  // and a page past the end.
  const Case cases[] = {
      {0, 10'000, std::nullopt, std::nullopt},
      {1, 6, std::nullopt, std::nullopt},
      {0, 20, BoardSortField::CreatedAt, SortOrder::Asc},
      {2, 7, BoardSortField::Id, SortOrder::Desc},
      {0, 20, BoardSortField::Title, SortOrder::Asc},
      {0, 20, BoardSortField::UpdatedAt, std::nullopt},
      {4, 5, std::nullopt, std::nullopt},
      {0, 0, std::nullopt, std::nullopt},
      {all, 2, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto whole = board_data_services::list_board_data(db(), c.page, c.size, c.field, c.order);
    auto rows = list_board_rows(db(), c.page, c.size, c.field, c.order);
    ASSERT_TRUE(whole && rows);
    std::vector<BoardListRow> expected;
    for (const BoardData& row : *whole) expected.push_back(lean(row));
    for (BoardListRow& row : *rows) row.rowid = 0;
    EXPECT_EQ(*rows, expected) << c.page << " " << c.size;
  }
}

TEST_F(BoardListRowsTest, TiesComeInStorageOrderAndTheNextRowContinuesThePage) {
  store(20);
  auto rows = list_board_rows(db(), 0, 10'000, std::nullopt, std::nullopt);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 20u);
  for (std::size_t i = 1; i < rows->size(); ++i) {
    const BoardListRow& a = (*rows)[i - 1];
    const BoardListRow& b = (*rows)[i];
    // Default order: newest created first, ties in ascending rowid, the same order
    // `board_row_after` searches in.
    EXPECT_TRUE(a.created_at > b.created_at || (a.created_at == b.created_at && a.rowid < b.rowid))
        << a.id << " before " << b.id;
  }

  // Walking with board_row_after from the first row visits the same rows, then ends.
  std::vector<BoardListRow> walked = {rows->front()};
  while (true) {
    auto next = board_row_after(db(), walked.back());
    ASSERT_TRUE(next) << next.error();
    if (!*next) break;
    walked.push_back(std::move(**next));
    // Stops a walk that never ends once it outgrows the page.
    ASSERT_LE(walked.size(), rows->size());
  }
  // Compared with rowid kept, so the walk must also return the same storage order.
  EXPECT_EQ(walked, *rows);

  auto found = find_board_row(db(), (*rows)[7].id);
  ASSERT_TRUE(found && *found);
  EXPECT_EQ(**found, (*rows)[7]);
  // An id that no item has gives an empty result, not an error.
  auto none = find_board_row(db(), "nobody");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

// A table as another writer might have made it, without constraints, holding one item whose
// stored values the case then spoils.
TEST(BoardListRowsErrors, BadStoredValuesFailAsTheWholeRowReadFails) {
  // The first two set NOT NULL columns to NULL, the third puts text in an integer column, the
  // fourth mixes a NULL with a type mismatch (reported first), and the last makes the statement
  // itself fail.
  const std::string spoil[] = {
      "UPDATE board_data SET title = NULL",
      "UPDATE board_data SET status = NULL, created_at = NULL",
      "UPDATE board_data SET due_time = 'soon'",
      "UPDATE board_data SET title = NULL, content = 7",
      "DROP TABLE board_data",
  };
  for (const auto& sql : spoil) {
    SCOPED_TRACE(sql);
    util::TempDir dir;
    const std::string path = core::testing::file_in(dir, "spoilt.db");
    std::string columns;
    for (entity::BoardDataColumn column : entity::board_data_columns()) {
      columns += std::string(columns.empty() ? "" : ", ") +
                 std::string(entity::board_data_column_name(column));
    }
    // Columns are declared by name only, with no types or constraints; the insert sets every NOT
    // NULL value, and each spoil statement then breaks some of them.
    core::testing::raw_exec(
        path,
        "CREATE TABLE board_data (" + columns +
            ");"
            "INSERT INTO board_data (id, type_name, content, title, created_at, updated_at, "
            "status, pin, favo, share) VALUES ('a', 'Todo', 'c', 't', 1, 2, 'Todo', 0, 0, 0);" +
            sql);
    auto db = core::DatabaseHandle::connect(path);
    ASSERT_TRUE(db);
    const auto whole = board_data_services::list_board_data(*db, 0, 20, std::nullopt, std::nullopt);
    const auto rows = list_board_rows(*db, 0, 20, std::nullopt, std::nullopt);
    const auto one = find_board_row(*db, "a");
    ASSERT_FALSE(whole);
    ASSERT_FALSE(rows);
    ASSERT_FALSE(one);
    // The lean readers must fail with exactly the whole-row reader's text.
    EXPECT_EQ(rows.error(), whole.error());
    EXPECT_EQ(one.error(), whole.error());
  }
}

}  // namespace
}  // namespace welk_core::services
