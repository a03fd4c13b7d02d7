/*
 * Checks the column tables against the enum. Codes must round-trip through board_data_columns and
 * board_data_column_from_code, and codes from 57 on must be rejected. The required set must be
 * exactly ten columns in column order, and sample columns must carry the expected names and SQL
 * kinds. The order-column helper is checked for its table prefix.
 */
#include "welk_core/entity/board_data_column.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace welk_core::entity {
namespace {

TEST(BoardDataColumn, WalkAndCodes) {
  const auto& columns = board_data_columns();
  ASSERT_EQ(columns.size(), 57u);
  for (std::size_t code = 0; code < columns.size(); ++code) {
    // Each entry's enumerator value equals its index, the property the name and definition tables
    // rely on.
    EXPECT_EQ(static_cast<std::size_t>(columns[code]), code);
    EXPECT_EQ(board_data_column_from_code(code), columns[code]);
  }
  EXPECT_EQ(board_data_column_name(columns.front()), "id");
  EXPECT_EQ(board_data_column_name(columns.back()), "is_featured");
  // Includes values past the uint8_t range of the enum, which a plain cast would silently wrap.
  for (std::size_t code : {57u, 58u, 255u, 100000u}) {
    EXPECT_FALSE(board_data_column_from_code(code)) << code;
  }
}

TEST(BoardDataColumn, RequiredColumnsAndKinds) {
  std::vector<std::string_view> required;
  // Required means the field's type is not an optional, because nullable comes from
  // BoardDataFieldDef.
  for (BoardDataColumn column : board_data_columns()) {
    if (!board_data_column_def(column).nullable) required.push_back(board_data_column_name(column));
  }
  // Order matters in this comparison: the list is built by walking columns in code order.
  EXPECT_EQ(required,
            (std::vector<std::string_view>{"id", "type_name", "content", "title", "created_at",
                                           "updated_at", "status", "pin", "favo", "share"}));

  struct Case {
    BoardDataColumn column;
    std::string_view name;
    core::SqlType type;
  };
  // Read and Share are integer columns, and Amount is the only decimal kind sampled.
  const Case cases[] = {
      {BoardDataColumn::Amount, "amount", core::SqlType::RealDecimal},
      {BoardDataColumn::StartTime, "start_time", core::SqlType::Integer},
      {BoardDataColumn::Read, "read", core::SqlType::Integer},
      {BoardDataColumn::ProjectId, "project_id", core::SqlType::Text},
      {BoardDataColumn::ParentId, "parent_id", core::SqlType::Text},
      {BoardDataColumn::Share, "share", core::SqlType::Integer},
      {BoardDataColumn::SharedWithTopic, "shared_with_topic", core::SqlType::Text},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(board_data_column_name(c.column), c.name);
    EXPECT_EQ(board_data_column_def(c.column).type, c.type) << c.name;
  }
}

TEST(BoardDataColumn, OrderColumnIsTableQualified) {
  EXPECT_EQ(board_data_order_column(BoardDataColumn::CreatedAt), "board_data.created_at");
  EXPECT_EQ(board_data_order_column(BoardDataColumn::Title), "board_data.title");
}

}  // namespace
}  // namespace welk_core::entity
