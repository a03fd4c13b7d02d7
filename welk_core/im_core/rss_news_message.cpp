/*
 * Describes to the JSON reader how a news message is laid out, namely the common chat fields
 * followed by its own keys, and reads one through the flattened-header path used with chat
 * messages.
 */
#include "welk_core/im_core/rss_news_message.hpp"

namespace welk_core::util {

// `name` appears in type errors such as "expected struct RssNewsMessage". json_other_members
// gathers every key not listed into set_aside, so chat-only keys like "mute" or "color" are
// accepted whatever their type.
template <>
struct JsonRecord<im_core::FlattenedReading<im_core::RssNewsMessage>> {
  using M = im_core::FlattenedReading<im_core::RssNewsMessage>;
  static constexpr std::string_view name = "RssNewsMessage";
  static constexpr auto fields = std::tuple_cat(
      im_core::chat_message_detail::common_fields,
      std::tuple{json_field("status", &M::status), json_field("agentId", &M::agent_id),
                 json_field("fromAvatar", &M::from_avatar), json_field("newsTitle", &M::news_title),
                 json_field("newsSummary", &M::news_summary),
                 json_field("newsContent", &M::news_content), json_field("newsTags", &M::news_tags),
                 json_field("newsUrl", &M::news_url), json_field("sourceName", &M::source_name),
                 json_field("sourceUrl", &M::source_url),
                 json_field("sourceAvatarUrl", &M::source_avatar_url),
                 json_field("author", &M::author), json_field("heroImgUrl", &M::hero_img_url),
                 json_field("publishedAt", &M::published_at), json_other_members(&M::set_aside)});
};

}  // namespace welk_core::util

namespace welk_core::im_core {

// The payload is read as FlattenedReading<RssNewsMessage>, whose layout is the JsonRecord above.
std::expected<RssNewsMessage, util::JsonError> parse_rss_news_message(std::string_view payload) {
  return parse_with_flattened_header<RssNewsMessage>(payload);
}

}  // namespace welk_core::im_core
