/*
 * Checks that a news payload reads its own fields and the common ones while ignoring keys it does
 * not list, and that missing, repeated or mistyped keys are refused with the reader's message.
 */
#include "welk_core/im_core/rss_news_message.hpp"

#include <gtest/gtest.h>

namespace welk_core::im_core {
namespace {

// Compares only the error message, not its position.
std::string outcome(std::string_view payload) {
  auto read = parse_rss_news_message(payload);
  return read ? "ok" : read.error().message;
}

// Keys come in any order. Chat-only keys ("mute", "color") of any type are set aside without
// error, while the common "theme" is read into the record. An absent status stays nullopt.
TEST(RssNewsMessage, ReadsNewsFieldsAndIgnoresChatOnlyKeys) {
  auto read = parse_rss_news_message(
      R"({"newsTitle":"N","id":"n1","text":"t","mute":"ignored","roomId":"r","color":[1],)"
      R"("newsTags":"a,b","publishedAt":1700000000000,"theme":2,"type":"ChatRssNews","agentId":"ag"})");
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  EXPECT_EQ(read->header.type, MessageType::ChatRssNews);
  EXPECT_EQ(read->news_title, "N");
  EXPECT_EQ(read->news_tags, "a,b");
  EXPECT_EQ(read->published_at, 1700000000000);
  EXPECT_EQ(read->theme, 2);
  EXPECT_EQ(read->agent_id, "ag");
  EXPECT_EQ(read->status, std::nullopt);

  // id, text and roomId are required. newsTags must be a string, a repeated key is refused and a
  // non-object payload names the struct.
  const struct {
    std::string payload;
    std::string expected;
  } cases[] = {
      {R"({"id":"n","type":"ChatRssNews","text":"t","roomId":"r","newsTags":["a"]})",
       "invalid type: sequence, expected a string"},
      {R"({"id":"n","type":"ChatRssNews","roomId":"r"})", "missing field `text`"},
      {R"({"id":"n","type":"ChatRssNews","text":"t"})", "missing field `roomId`"},
      {R"({"type":"ChatRssNews","text":"t","roomId":"r"})", "missing field `id`"},
      {R"({"id":"n","type":"ChatRssNews","text":"t","roomId":"r","newsUrl":"u","newsUrl":"v"})",
       "duplicate field `newsUrl`"},
      {R"([])", "invalid type: sequence, expected struct RssNewsMessage"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.payload), c.expected) << c.payload;
}

}  // namespace
}  // namespace welk_core::im_core
