/*
 * Builds, in each test, a temp database whose board_data columns have only a declared type and no
 * constraints, so NULLs and stray storage classes can be stored. Rows are written with raw_exec
 * and read back through a DatabaseHandle with a new BoardDataRowReader per query. The tests cover
 * a filled row and a row mostly NULL, a result with its columns reordered, an extra one added and
 * optional ones missing, and a table of failure rows with their exact error texts.
 */
#include "welk_core/entity/board_data_reader.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "welk_core/core/database_handle.hpp"
#include "welk_core/core/files_test_support.hpp"
#include "welk_core/entity/board_data_rows.hpp"

namespace welk_core::entity {
namespace {

// A `board_data` table as another writer might have made it: the columns without constraints,
// so that NULLs and stray storage classes can reach the reader.
class BoardDataReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty file is created at the path before the table is made in it.
    std::ofstream(path_).close();
    std::string columns;
    for (BoardDataColumn column : board_data_columns()) {
      if (!columns.empty()) columns += ", ";
      columns += board_data_column_name(column);
      const auto type = board_data_column_def(column).type;
      // Under SQLite's affinity rules "real_decimal" contains REAL and so gets REAL affinity. Text
      // that does not look like a number, such as 'soon' or 'much', keeps TEXT storage, and 10.5
      // in an integer column stays REAL; these are the stray classes the failure cases need.
      columns += type == core::SqlType::Text      ? " text"
                 : type == core::SqlType::Integer ? " integer"
                                                  : " real_decimal";
    }
    core::testing::raw_exec(path_, "CREATE TABLE board_data (" + columns + ")");
    auto handle = core::DatabaseHandle::connect(path_);
    ASSERT_TRUE(handle) << handle.error().to_string();
    handle_.emplace(std::move(*handle));
  }

  void insert(const std::string& values) {
    // Only these 13 columns are set, and all ten required columns are among them; every other
    // column is left NULL.
    core::testing::raw_exec(path_,
                            "INSERT INTO board_data (id, type_name, content, title, created_at, "
                            "updated_at, status, pin, favo, share, amount, goal_type, start_time) "
                            "VALUES " +
                                values);
  }

  std::expected<std::vector<BoardData>, core::DatabaseError> read(const std::string& sql) {
    // A new reader per query, so its layout is resolved against that query's result columns.
    return handle_->query_all(sql, {}, BoardDataRowReader{});
  }

  // Declared before path_ because path_'s initializer uses it, and members initialize in
  // declaration order.
  util::TempDir dir_;
  std::string path_ = core::testing::file_in(dir_, "reader.db");
  std::optional<core::DatabaseHandle> handle_;
};

TEST_F(BoardDataReaderTest, ReadsEveryKind) {
  insert("('a', 'Note', 'c', 't', 10, 20, 'Done', 1, 0, 0, 2.5, 'g', 30)");
  // Empty strings count as values for required text columns; only NULL is missing.
  insert("('b', 'Todo', '', '', 0, 0, 'Todo', 0, 0, 0, NULL, NULL, NULL)");
  auto rows = read(select_board_data() + " ORDER BY board_data.id");
  ASSERT_TRUE(rows) << rows.error().to_string();
  ASSERT_EQ(rows->size(), 2u);

  BoardData a;
  a.id = "a";
  a.type_name = "Note";
  a.content = "c";
  a.title = "t";
  a.created_at = 10;
  a.updated_at = 20;
  a.status = "Done";
  a.pin = 1;
  a.amount = Decimal(25, 1);
  a.goal_type = "g";
  a.start_time = 30;
  // Compares the whole record, so the columns the insert left NULL must read back equal to the
  // fields of a default-constructed BoardData.
  EXPECT_EQ((*rows)[0], a);

  const BoardData& b = (*rows)[1];
  EXPECT_EQ(b.title, "");
  EXPECT_FALSE(b.amount);
  EXPECT_FALSE(b.goal_type);
  EXPECT_FALSE(b.start_time);
}

TEST_F(BoardDataReaderTest, ColumnsByNameInAnyOrderExtraAndMissingOnes) {
  insert("('a', 'Note', 'c', 't', 10, 20, 'Todo', 1, 2, 3, 1.25, 'g', 30)");
  // Reversed order, an extra column, and the optional columns left out of the result.
  auto rows = read(
      "SELECT 'x' AS extra, share, favo, pin, status, updated_at, created_at, title, content, "
      "type_name, id FROM board_data");
  ASSERT_TRUE(rows) << rows.error().to_string();
  ASSERT_EQ(rows->size(), 1u);
  const BoardData& item = rows->front();
  EXPECT_EQ(item.id, "a");
  EXPECT_EQ(item.created_at, 10);
  EXPECT_EQ(item.share, 3);
  EXPECT_FALSE(item.amount);
  EXPECT_FALSE(item.start_time);
}

TEST_F(BoardDataReaderTest, Failures) {
  struct Case {
    std::string values;
    std::string error;
  };
  // Each row is read through the full select, so the error is reported for the row as stored.
  const Case cases[] = {
      {"('a', 'Note', 'c', NULL, 10, 20, 'Todo', 0, 0, 0, NULL, NULL, NULL)",
       "Type Error: Missing value for column 'title'"},
      // The first required column in column order is named.
      {"(NULL, NULL, NULL, 't', 10, 20, 'Todo', 0, 0, 0, NULL, NULL, NULL)",
       "Type Error: Missing value for column 'id'"},
      {"('a', NULL, NULL, 't', 10, 20, 'Todo', 0, NULL, NULL, NULL, NULL, NULL)",
       "Type Error: Missing value for column 'type_name'"},
      {"('a', 'Note', 'c', 't', 10, 20, 'Todo', 0, 0, NULL, NULL, NULL, NULL)",
       "Type Error: Missing value for column 'share'"},
      // A stray storage class fails before any missing value is reported.
      {"(NULL, 'Note', 'c', 't', 10, 20, 'Todo', 0, 0, 0, NULL, NULL, 'soon')",
       "Type Error: column 'start_time' holds a value of type TEXT where an integer was expected"},
      {"('a', 'Note', 'c', 't', 10, 20, 'Todo', 0, 0, 0, NULL, x'00', NULL)",
       "Type Error: column 'goal_type' holds a value of type BLOB where text was expected"},
      {"('a', 'Note', 'c', 't', 10.5, 20, 'Todo', 0, 0, 0, NULL, NULL, NULL)",
       "Type Error: column 'created_at' holds a value of type REAL where an integer was expected"},
      {"('a', 'Note', 'c', 't', 10, 20, 'Todo', 0, 0, 0, 'much', NULL, NULL)",
       "Type Error: column 'amount' holds a value of type TEXT where a number was expected"},
      {"('a', 'Note', 'c', 't', 10, 20, 'Todo', 0, 0, 0, 1e300, NULL, NULL)",
       "Type Error: column 'amount' holds 1e+300 which has no decimal form"},
  };
  for (const auto& c : cases) {
    // The table is emptied per case, so the select sees only that case's row.
    core::testing::raw_exec(path_, "DELETE FROM board_data");
    insert(c.values);
    auto rows = read(select_board_data());
    // ASSERT so rows.error() on the next line is read only when the result holds an error.
    ASSERT_FALSE(rows) << c.values;
    EXPECT_EQ(rows.error().to_string(), c.error);
  }
}

}  // namespace
}  // namespace welk_core::entity
