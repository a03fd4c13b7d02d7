/*
 * Tests the board-sync helpers: room and topic names, delete texts, and picking board-sync
 * messages out of chat messages. It also covers text classification, the exact envelope text, the
 * envelope's round trip through a chat message, and the replacement of bytes that are not UTF-8.
 */
#include "welk_core/im_core/board_sync_message.hpp"

#include <gtest/gtest.h>

namespace welk_core::im_core {
namespace {

// Every test message has id m1, sender name alice and room zavik_addr, so cases differ only in
// sender id and text.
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
  // The spaces, the key order and the nested null show that the package comes back written again
  // compactly, with its keys in byte order.
  const std::string envelope =
      R"({"text":"内容更新","package":{"title":"T","b":[1, 2.5],"a":null}})";
  // The accepted cases are a bare zavik_ sender, text with surrounding white space and no package,
  // and a package that is a string. The refused cases are a capitalised prefix, no sender, a text
  // member that is not a string or is absent, text that is not JSON, an array, and trailing
  // characters.
  const struct {
    std::optional<std::string> from_id;
    std::string text;
    std::optional<ZavikMessage> expected;
  } cases[] = {
      {"zavik_addr", envelope,
       ZavikMessage{"m1", "alice", "内容更新", R"({"a":null,"b":[1,2.5],"title":"T"})"}},
      {"zavik_", R"( {"text":"删除：x"} )", ZavikMessage{"m1", "alice", "删除：x", "null"}},
      {"zavik_x", R"({"text":"t","package":"not an object"})",
       ZavikMessage{"m1", "alice", "t", R"("not an object")"}},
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

  // Without a sender name, a message still results, with an empty from_name.
  ChatMessage nameless = chat("zavik_addr", envelope);
  nameless.header.from_name.reset();
  EXPECT_EQ(parse_zavik_message(nameless)->from_name, "");
}

TEST(BoardSyncMessage, ClassifiesSyncTexts) {
  // Matching is by substring: the delete word anywhere counts, and with both present Update wins.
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

namespace welk_core::im_core {
namespace {

TEST(BoardSyncMessage, EnvelopesForUpdateAndDelete) {
  // Only some columns are set. The rest keep their defaults, which appear as false for pin, favo
  // and share and as null for every optional member.
  entity::BoardData row;
  row.id = "b1";
  row.type_name = "Todo";
  row.title = "Milk \"2L\"";
  row.content = "c";
  row.created_at = 1;
  row.updated_at = 2;
  row.status = "Todo";
  const ZavikBoardPackage package = board_row_to_package(row);
  // createdAt and updatedAt are in milliseconds, so the row's 1 and 2 seconds become 1000 and
  // 2000.
  const std::string package_text =
      R"({"amount":null,"articleType":null,"attachment":null,"autoFollow":null,"category":null,)"
      R"("categoryId":null,"color":null,"content":"c","createdAt":1000,"currency":null,"deferralCount":null,)"
      R"("deviceName":null,"deviceType":null,"doneTime":null,"dueTime":null,"emojiIcon":null,"extra1":null,)"
      R"("extra2":null,"favo":false,"goalType":null,"heroUrl":null,"id":"b1","isFeatured":null,)"
      R"("isRecurring":null,"location":null,"merchant":null,"nextDueDate":null,"parentId":null,)"
      R"("periodCount":null,"periodType":null,"pin":false,"priority":null,"progress":null,"projectId":null,)"
      R"("pwd":null,"read":null,"recurrenceInterval":null,"recurrenceType":null,"remindTime":null,)"
      R"("share":false,"shareUrl":null,"sharedWithTopic":null,"source":null,"startTime":null,)"
      R"("status":"Todo","subCategoryId":null,"tags":null,"theme":null,"thoughts":null,)"
      R"("timesPerPeriod":null,"title":"Milk \"2L\"","typeName":"Todo","updatedAt":2000,"userAddr":null,)"
      R"("userAvatar":null,"userNickName":null,"views":null})";

  // The same package goes under both sync texts; the title's quotes are escaped in the package and
  // in the delete text alike.
  const std::string update =
      serialize_board_sync_envelope({package, std::string(update_sync_text)});
  EXPECT_EQ(update, R"({"package":)" + package_text + R"(,"text":"内容更新"})");
  const std::string remove = serialize_board_sync_envelope({package, delete_sync_text(row.title)});
  EXPECT_EQ(remove, R"({"package":)" + package_text + R"(,"text":"删除：Milk \"2L\""})");

  // Carried in a chat message, each reads back as the package and the sync text it was made of.
  for (const auto& [text, sync_text] : {std::pair{update, std::string("内容更新")},
                                        std::pair{remove, delete_sync_text(row.title)}}) {
    ChatMessage m;
    m.header.id = "m";
    m.header.from_id = "zavik_a";
    m.text = text;
    // The envelope is first serialised and parsed as a chat message, so it must survive being
    // carried as that message's text.
    auto read = parse_chat_message(serialize_chat_message(m));
    ASSERT_TRUE(read.has_value());
    auto zavik = parse_zavik_message(*read);
    ASSERT_TRUE(zavik.has_value());
    EXPECT_EQ(zavik->text, sync_text);
    // The package as written again by parse_zavik_message matches the envelope's text byte for
    // byte and parses back to an equal package.
    EXPECT_EQ(zavik->package, package_text);
    EXPECT_EQ(parse_board_package(zavik->package), package);
  }
}

}  // namespace
}  // namespace welk_core::im_core

namespace welk_core::im_core {
namespace {

TEST(BoardSyncMessage, TextThatIsNotUtf8IsWrittenWithReplacementCharacters) {
  // A stored row can hold bytes that are no UTF-8; writing must neither throw nor pass them on.
  entity::BoardData row;
  row.id = "b1";
  // 0xFF never occurs in UTF-8, so the title is invalid both in the package and in the delete text
  // built from it.
  row.title = "bad \xff end";
  const std::string envelope =
      serialize_board_sync_envelope({board_row_to_package(row), delete_sync_text(row.title)});
  // EF BF BD is U+FFFD in UTF-8; it must stand where 0xFF stood, with the neighbouring bytes
  // unchanged.
  EXPECT_NE(envelope.find(R"("title":"bad )"
                          "\xEF\xBF\xBD"
                          R"( end")"),
            std::string::npos)
      << envelope;
  EXPECT_NE(envelope.find(R"("text":"删除：bad )"
                          "\xEF\xBF\xBD"
                          R"( end"})"),
            std::string::npos)
      << envelope;

  ChatMessage m;
  m.header.id = "m";
  // 0xC3 opens a two-byte sequence that the string ends before completing, and chat message
  // serialisation replaces it too.
  m.text = "x\xc3";
  m.room_id = "r";
  EXPECT_NE(serialize_chat_message(m).find(R"("text":"x)"
                                           "\xEF\xBF\xBD"
                                           R"(")"),
            std::string::npos);
}

}  // namespace
}  // namespace welk_core::im_core
