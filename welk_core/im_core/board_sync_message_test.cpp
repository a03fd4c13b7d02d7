#include "welk_core/im_core/board_sync_message.hpp"

#include <gtest/gtest.h>

namespace welk_core::im_core {
namespace {

ChatMessage chat(std::optional<std::string> from_id, std::string text) {
  ChatMessage m;
  m.header.id = "m1";
  m.header.from_id = std::move(from_id);
  m.header.from_name = "alice";
  m.text = std::move(text);
  m.room_id = "zavik_addr";
  return m;
}

TEST(BoardSyncMessage, RoomTopicAndSyncTexts) {
  EXPECT_EQ(board_sync_room("0xabc"), "zavik_0xabc");
  EXPECT_EQ(board_sync_topic("zavik_0xabc"), "messages/zavik_0xabc");
  EXPECT_EQ(delete_sync_text("Milk"), "删除：Milk");
  EXPECT_EQ(delete_sync_text(""), "删除：");
}

TEST(BoardSyncMessage, PicksBoardSyncMessagesOutOfChatMessages) {
  const std::string envelope = R"({"text":"内容更新","package":{"title":"T","b":[1, 2.5],"a":null}})";
  const struct {
    std::optional<std::string> from_id;
    std::string text;
    std::optional<ZavikMessage> expected;
  } cases[] = {
      {"zavik_addr", envelope, ZavikMessage{"m1", "alice", "内容更新", R"({"a":null,"b":[1,2.5],"title":"T"})"}},
      {"zavik_", R"( {"text":"删除：x"} )", ZavikMessage{"m1", "alice", "删除：x", "null"}},
      {"zavik_x", R"({"text":"t","package":"not an object"})", ZavikMessage{"m1", "alice", "t", R"("not an object")"}},
      {"Zavik_addr", envelope, std::nullopt},
      {std::nullopt, envelope, std::nullopt},
      {"user", envelope, std::nullopt},
      {"zavik_addr", R"({"text":5,"package":{}})", std::nullopt},
      {"zavik_addr", R"({"package":{}})", std::nullopt},
      {"zavik_addr", "plain words", std::nullopt},
      {"zavik_addr", R"(["text","内容更新"])", std::nullopt},
      {"zavik_addr", envelope + "x", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_zavik_message(chat(c.from_id, c.text)), c.expected) << c.text;
  }

  ChatMessage nameless = chat("zavik_addr", envelope);
  nameless.header.from_name.reset();
  EXPECT_EQ(parse_zavik_message(nameless)->from_name, "");
}

TEST(BoardSyncMessage, ClassifiesSyncTexts) {
  const struct {
    std::string text;
    std::optional<BoardSyncAction> expected;
  } cases[] = {
      {"内容更新", BoardSyncAction::Update},
      {"删除：Milk", BoardSyncAction::Delete},
      {"请删除它", BoardSyncAction::Delete},
      {"删除 and 内容更新", BoardSyncAction::Update},
      {"", std::nullopt},
      {"update", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_board_sync_text(c.text), c.expected) << c.text;
  EXPECT_EQ(to_string(BoardSyncAction::Update), "Update");
  EXPECT_EQ(to_string(BoardSyncAction::Delete), "Delete");
}

}  // namespace
}  // namespace welk_core::im_core
