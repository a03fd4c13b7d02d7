/*
 * Declares the news message record and its reader. Every member beyond the common chat ones is
 * optional, so a payload carrying only the common keys reads.
 */
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "welk_core/im_core/chat_message.hpp"
#include "welk_core/util/json_reader.hpp"

namespace welk_core::im_core {

// A news message (ChatRssNews); only ever read.
struct RssNewsMessage : ChatMessageCommon {
  std::optional<std::string> status;
  std::optional<std::string> agent_id;
  std::optional<std::string> from_avatar;
  std::optional<std::string> news_title;
  std::optional<std::string> news_summary;
  std::optional<std::string> news_content;
  std::optional<std::string> news_tags;  // one text, not a list
  std::optional<std::string> news_url;
  std::optional<std::string> source_name;
  std::optional<std::string> source_url;
  std::optional<std::string> source_avatar_url;
  std::optional<std::string> author;
  std::optional<std::string> hero_img_url;
  // A signed 64-bit integer, so values past the i32 range such as 1700000000000 fit.
  std::optional<std::int64_t> published_at;

  bool operator==(const RssNewsMessage&) const = default;
};

std::expected<RssNewsMessage, util::JsonError> parse_rss_news_message(std::string_view payload);

}  // namespace welk_core::im_core
