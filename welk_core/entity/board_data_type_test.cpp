#include "welk_core/entity/board_data_type.hpp"

#include <gtest/gtest.h>

#include <string>

namespace welk_core::entity {
namespace {

TEST(BoardDataType, NamesAndLabelsByCode) {
  struct Case {
    BoardDataType type;
    std::uint8_t code;
    std::string_view name;
    std::string_view label;
  };
  const Case cases[] = {
      {BoardDataType::Todo, 0, "Todo", "待办"},
      {BoardDataType::Thought, 1, "Thought", "思考"},
      {BoardDataType::Note, 2, "Note", "笔记"},
      {BoardDataType::Diary, 3, "Diary", "日记"},
      {BoardDataType::Clip, 4, "Clip", "碎碎念"},
      {BoardDataType::Image, 5, "Image", "图片"},
      {BoardDataType::Link, 6, "Link", "链接"},
      {BoardDataType::Word, 7, "Word", "单词"},
      {BoardDataType::Video, 8, "Video", "视频"},
      {BoardDataType::Audio, 9, "Audio", "声音"},
      {BoardDataType::Prompt, 10, "Prompt", "提示词"},
      {BoardDataType::Feed, 11, "Feed", "Feed流"},
      {BoardDataType::Book, 12, "Book", "书籍"},
      {BoardDataType::Paper, 13, "Paper", "论文"},
      {BoardDataType::Transaction, 14, "Transaction", "记账"},
      {BoardDataType::Quote, 15, "Quote", "慧语"},
      {BoardDataType::Group, 16, "Group", "分组"},
      {BoardDataType::Other, 17, "Other", "其他"},
  };
  // Keeps the case table the same size as the enum, so a new type without a case fails here.
  ASSERT_EQ(std::size(cases), board_data_type_count);
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<std::uint8_t>(c.type), c.code) << c.name;
    EXPECT_EQ(to_string(c.type), c.name);
    EXPECT_EQ(board_data_type_label(c.type), c.label) << c.name;
    // Every stored name reads back as its own type.
    EXPECT_EQ(board_data_type_from_name(c.name), c.type) << c.name;
  }
}

TEST(BoardDataType, LookupByName) {
  struct Case {
    std::optional<std::string> name;
    std::optional<BoardDataType> type;
  };
  // Each case pairs an optional name with the expected optional type, so absent input is covered
  // alongside unknown text.
  const Case cases[] = {
      {"Note", BoardDataType::Note},
      {"  Note\n", BoardDataType::Note},
      {"\t\v\f\r Quote", BoardDataType::Quote},
      // U+00A0, U+3000, U+2028 and U+0085 are white space too.
      {"\u00a0Link\u3000", BoardDataType::Link},
      {"\u2028Book\u0085", BoardDataType::Book},
      {"待办", BoardDataType::Todo},
      {"闪念", BoardDataType::Thought},
      {"思考", BoardDataType::Thought},
      {"笔记", BoardDataType::Note},
      {" 闪念 ", BoardDataType::Thought},
      // Exact spelling only: other cases and labels without an alias find nothing.
      {"note", std::nullopt},
      {"NOTE", std::nullopt},
      {"碎碎念", std::nullopt},
      {"日记", std::nullopt},
      {"Feed流", std::nullopt},
      {"No te", std::nullopt},
      // Zero-width space is not White_Space.
      {"\u200bNote", std::nullopt},
      {"Note.", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Converts an optional string to an optional view, keeping the absent case absent.
    const std::optional<std::string_view> name =
        c.name ? std::optional<std::string_view>(*c.name) : std::nullopt;
    // `value_or("<absent>")` labels the absent case in the failure output.
    EXPECT_EQ(board_data_type_from_name(name), c.type) << c.name.value_or("<absent>");
  }
}

TEST(BoardDataType, FallbackToTodo) {
  // Unknown text, absent input and a name padded with a space check the fallback, the absent case
  // and the trimming.
  EXPECT_EQ(board_data_type_from_name_or_todo("Unknown"), BoardDataType::Todo);
  EXPECT_EQ(board_data_type_from_name_or_todo(std::nullopt), BoardDataType::Todo);
  EXPECT_EQ(board_data_type_from_name_or_todo(" Group"), BoardDataType::Group);
}

}  // namespace
}  // namespace welk_core::entity
