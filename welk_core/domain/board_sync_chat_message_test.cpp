/*
 * Checks that build_chat_message gives a ChatText message with a fresh random id and a send time
 * taken during the call. It also checks this client's label and desktop type, and that every
 * remaining field serializes as null or its default.
 */
#include "welk_core/domain/board_sync_chat_message.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "welk_core/util/clock.hpp"

namespace welk_core::domain {
namespace {

TEST(BoardSyncChatMessage, IsAFreshChatTextFromThisClientWithEverythingElseNull) {
  const std::int64_t before = util::unix_now();
  // The text is itself JSON, so the expected tail also checks that its quotes come out escaped in
  // the serialized message.
  const im_core::ChatMessage message =
      build_chat_message("{\"text\":\"内容更新\"}", "zavik_a", "zavik_a", "alice");
  const std::int64_t after = util::unix_now();

  ASSERT_TRUE(message.header.send_time.has_value());
  EXPECT_GE(*message.header.send_time, before);
  EXPECT_LE(*message.header.send_time, after);
  EXPECT_EQ(client_label.size(), 11u);

  const std::string text = im_core::serialize_chat_message(message);
  const std::string expected_tail =
      R"(,"deviceName":"Terminal UI","deviceType":"Desktop","imgUrl":null,"toId":null,"toName":null,)"
      R"("text":"{\"text\":\"内容更新\"}","roomId":"zavik_a","originality":"Original","attachment":null,)"
      R"("thumbnail":null,"originalId":null,"originalMessage":null,"size":null,"mime":null,"longitude":null,)"
      R"("latitude":null,"isRevoked":null,"additionalFields":null,"pin":false,"favo":false,"theme":0,)"
      R"("color":null,"effect":null,"agentId":null,"viewCount":null,"likeCount":null,"encrypted":null,)"
      R"("unlockTime":null,"timeCapsule":null,"isSelfDestruct":null,"expireTime":null,"mute":null})";
  // The id and send time change on every run, so the head is matched by pattern. The id must be a
  // version-4 UUID: 4 starts the third group, and 8, 9, a or b starts the fourth. The time must be
  // digits.
  const std::regex shape(
      R"(\{"id":"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}",)"
      R"("type":"ChatText","fromId":"zavik_a","fromName":"alice","sendTime":[0-9]+)");
  std::smatch head;
  // match_continuous anchors the match at the start, so everything after the matched head must
  // equal the fixed tail exactly.
  ASSERT_TRUE(std::regex_search(text, head, shape, std::regex_constants::match_continuous)) << text;
  EXPECT_EQ(text.substr(head.length()), expected_tail);

  // A second call, even with other arguments, must get a different id.
  EXPECT_NE(build_chat_message("", "r", "f", "n").header.id, message.header.id);
}

}  // namespace
}  // namespace welk_core::domain
