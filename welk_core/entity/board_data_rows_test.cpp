/*
 * Tests the `board_data` statements against an opened database, checking both the rows they return
 * and the stored text read back through a separate raw connection. The tests show that inserts
 * write Set and unchanged entries, updates write only Set ones, and failing statements leave the
 * table as it was. They also check that deletes count rows and that deleting a referenced parent
 * fails.
 */
#include "welk_core/entity/board_data_rows.hpp"

#include <gtest/gtest.h>

#include "welk_core/core/db_core.hpp"
#include "welk_core/core/files_test_support.hpp"

namespace welk_core::entity {
namespace {

using Text = std::optional<std::string>;
using Integer = std::optional<std::int64_t>;

class BoardDataRowsTest : public core::testing::OpenedDatabase {
 protected:
  // The ten required columns set, `goal_type` and `category` given.
  static BoardDataChangeSet new_row(const std::string& id) {
    BoardDataChangeSet changes;
    // Every value is wrapped in the optional type of its column, so `Text()` and `Integer()` would
    // mean NULL.
    const std::pair<BoardDataColumn, BoardDataColumnValue> values[] = {
        {BoardDataColumn::Id, Text(id)},          {BoardDataColumn::TypeName, Text("Note")},
        {BoardDataColumn::Content, Text("body")}, {BoardDataColumn::Title, Text("title")},
        {BoardDataColumn::CreatedAt, Integer(1)}, {BoardDataColumn::UpdatedAt, Integer(2)},
        {BoardDataColumn::Status, Text("Todo")},  {BoardDataColumn::Pin, Integer(0)},
        {BoardDataColumn::Favo, Integer(0)},      {BoardDataColumn::Share, Integer(0)},
        {BoardDataColumn::GoalType, Text("g")},   {BoardDataColumn::Category, Text("c")},
    };
    // `EXPECT_TRUE` rather than ASSERT, because an assertion cannot return from a function
    // returning a value; a refused entry fails the test but the row is still returned.
    for (const auto& [column, value] : values) EXPECT_TRUE(changes.try_set(column, value));
    return changes;
  }

  // Reads the database file at `path_` directly, not through `db()`, so every cell comes back as
  // text, with NULL shown as "NULL".
  std::vector<std::vector<std::string>> raw(const std::string& sql) const {
    return core::testing::raw_rows(path_, sql);
  }
};

TEST_F(BoardDataRowsTest, InsertWritesSetAndUnchangedEntriesOnly) {
  auto changes = new_row("a");
  // Set to NULL and left unset both store NULL.
  ASSERT_TRUE(changes.try_set(BoardDataColumn::GoalType, Text()));
  // GoalType is Set to null here and StartTime is never given; both must read back as empty.
  auto inserted = insert_board_data_row(db(), changes);
  ASSERT_TRUE(inserted) << inserted.error().to_string();
  EXPECT_EQ(inserted->id, "a");
  EXPECT_EQ(inserted->category, "c");
  EXPECT_FALSE(inserted->goal_type);
  EXPECT_FALSE(inserted->start_time);

  // A copy of the returned row under a new id, with `start_time` and `amount` filled in, so the
  // second insert covers every column.
  BoardData stored = *inserted;
  stored.id = "b";
  stored.start_time = 9;
  // Stored as a floating-point number: the shortest decimal form comes back.
  stored.amount = Decimal(-25, 1);
  // `from_stored` makes an entry for every field, so comparing the returned row with `stored`
  // checks a full round trip, the decimal included.
  auto copied = insert_board_data_row(db(), BoardDataChangeSet::from_stored(stored));
  ASSERT_TRUE(copied) << copied.error().to_string();
  EXPECT_EQ(*copied, stored);

  auto found = find_board_data_by_id(db(), "b");
  ASSERT_TRUE(found && *found);
  EXPECT_EQ(**found, stored);
  // A missing id is a success holding no row, not an error.
  auto absent = find_board_data_by_id(db(), "zz");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);
}

TEST_F(BoardDataRowsTest, UpdateWritesSetEntriesOnly) {
  ASSERT_TRUE(insert_board_data_row(db(), new_row("a")));
  // Writes `views` outside the entity code, so the test can see that a column the update never
  // names still comes back through RETURNING.
  core::testing::raw_exec(path_, "UPDATE board_data SET views = 5 WHERE id = 'a'");
  auto found = find_board_data_by_id(db(), "a");
  ASSERT_TRUE(found && *found);

  BoardData changed = **found;
  // Changed only in the struct: `from_stored` marks it unchanged, so the update skips it and
  // "body" remains.
  changed.content = "not written: unchanged";
  BoardDataChangeSet changes = BoardDataChangeSet::from_stored(changed);
  ASSERT_TRUE(changes.try_set(BoardDataColumn::Title, Text("new title")));
  ASSERT_TRUE(changes.try_set(BoardDataColumn::Category, Text()));
  // Removing the Favo entry leaves it Unset, which the update skips as well.
  changes.take(BoardDataColumn::Favo);

  auto updated = update_board_data_row(db(), changes);
  ASSERT_TRUE(updated) << updated.error().to_string();
  EXPECT_EQ(updated->title, "new title");
  EXPECT_FALSE(updated->category);
  EXPECT_EQ(updated->content, "body");
  EXPECT_EQ(updated->goal_type, "g");
  // Columns the statement did not touch come back as stored.
  EXPECT_EQ(updated->views, 5);
  // The raw read confirms what was stored, not only what RETURNING reported.
  EXPECT_EQ(raw("SELECT title, category, content FROM board_data"),
            (std::vector<std::vector<std::string>>{{"new title", "NULL", "body"}}));
}

TEST_F(BoardDataRowsTest, Failures) {
  ASSERT_TRUE(insert_board_data_row(db(), new_row("a")));
  // Snapshot of the whole table, compared after every failing call.
  const auto before = raw("SELECT * FROM board_data");

  auto duplicate = new_row("a");
  ASSERT_TRUE(duplicate.try_set(BoardDataColumn::Title, Text("other")));
  auto without_pin = new_row("b");
  // `pin` is required, so leaving it Unset drops it from the INSERT and trips NOT NULL.
  without_pin.take(BoardDataColumn::Pin);
  // "nobody" is never inserted, so updating it touches no row.
  auto missing = new_row("nobody");
  auto orphan = new_row("c");
  ASSERT_TRUE(orphan.try_set(BoardDataColumn::ParentId, Text("nobody")));

  struct Case {
    std::string name;
    std::expected<BoardData, core::DatabaseError> result;
    std::string error;
  };
  // All four calls run while the array is built, in order, before any result is checked.
  const Case cases[] = {
      {"duplicate id", insert_board_data_row(db(), duplicate),
       "Query Error: error returned from database: (code: 1555) UNIQUE constraint failed: "
       "board_data.id"},
      {"NOT NULL", insert_board_data_row(db(), without_pin),
       "Query Error: error returned from database: (code: 1299) NOT NULL constraint failed: "
       "board_data.pin"},
      {"missing parent", insert_board_data_row(db(), orphan),
       "Query Error: error returned from database: (code: 787) FOREIGN KEY constraint failed"},
      {"update of a missing id", update_board_data_row(db(), missing),
       "None of the records are updated"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.result) << c.name;
    EXPECT_EQ(c.result.error().to_string(), c.error) << c.name;
  }
  // No failing statement changed the table, including the duplicate insert that carried a
  // different title.
  EXPECT_EQ(raw("SELECT * FROM board_data"), before);
}

TEST_F(BoardDataRowsTest, DeleteCountsRows) {
  ASSERT_TRUE(insert_board_data_row(db(), new_row("a")));
  // Deleting a missing id succeeds with 0; deleting "a" a second time also gives 0.
  EXPECT_EQ(delete_board_data_by_id(db(), "zz"), 0u);
  EXPECT_EQ(delete_board_data_by_id(db(), "a"), 1u);
  EXPECT_EQ(delete_board_data_by_id(db(), "a"), 0u);
  auto found = find_board_data_by_id(db(), "a");
  ASSERT_TRUE(found);
  EXPECT_FALSE(*found);
}

TEST_F(BoardDataRowsTest, DeleteOfAReferencedItemFails) {
  ASSERT_TRUE(insert_board_data_row(db(), new_row("parent")));
  auto child = new_row("child");
  ASSERT_TRUE(child.try_set(BoardDataColumn::ParentId, Text("parent")));
  ASSERT_TRUE(insert_board_data_row(db(), child));
  // The child's `parent_id` still refers to "parent", so the foreign key blocks the delete; the
  // message starts "Execution Error" because it comes from `execute`, not from a query.
  auto deleted = delete_board_data_by_id(db(), "parent");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().to_string(),
            "Execution Error: error returned from database: (code: 787) FOREIGN KEY constraint "
            "failed");
}

}  // namespace
}  // namespace welk_core::entity
