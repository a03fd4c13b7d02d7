#include "welk_core/entity/board_data_status.hpp"

#include <gtest/gtest.h>

namespace welk_core::entity {
namespace {

TEST(BoardDataStatus, TextsByCode) {
  EXPECT_EQ(to_string(BoardDataStatus::Todo), "Todo");
  EXPECT_EQ(to_string(BoardDataStatus::Doing), "Doing");
  EXPECT_EQ(to_string(BoardDataStatus::Done), "Done");
  EXPECT_EQ(to_string(BoardDataStatus::Archived), "Archived");
  // Archived's code of 3 ties the enum's order to the text table.
  EXPECT_EQ(static_cast<int>(BoardDataStatus::Archived), 3);
}

TEST(BoardDataStatus, ReadingStoredText) {
  struct Case {
    std::string_view text;
    BoardDataStatus status;
  };
  // The five-byte "Done\0" view keeps its trailing NUL, so its length differs from "Done" and it
  // matches nothing.
  const Case cases[] = {
      {"Todo", BoardDataStatus::Todo},
      {"Doing", BoardDataStatus::Doing},
      {"Done", BoardDataStatus::Done},
      {"Archived", BoardDataStatus::Archived},
      // Byte for byte: any other case, padding or word is Todo.
      {"done", BoardDataStatus::Todo},
      {" Done", BoardDataStatus::Todo},
      {"Done\n", BoardDataStatus::Todo},
      {"ARCHIVED", BoardDataStatus::Todo},
      {"Finished", BoardDataStatus::Todo},
      {"", BoardDataStatus::Todo},
      {std::string_view("Done\0", 5), BoardDataStatus::Todo},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(board_data_status_from_text(c.text), c.status) << c.text;
  }
}

}  // namespace
}  // namespace welk_core::entity
