/*
 * Declares chat messages: a common part of header and members shared with news messages, and the
 * chat-only members built on it. It also declares the writer and reader. The `Originality` name
 * table and the `common_fields` tuple are used by chat_message.cpp: the tuple is joined there with
 * the chat-only reading keys, and the table is indexed when writing. Writing lists its keys by
 * hand, in the same order as these declarations.
 */
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "welk_core/im_core/base_message.hpp"
#include "welk_core/util/json_reader.hpp"

namespace welk_core::im_core {

// Values 0, 1 and 2 are the positions in the `JsonEnum` table below, and the writer relies on
// them.
enum class Originality : std::uint8_t { Original, Reply, Forward };

// The header and the members that chat and news messages share (`imgUrl` to `theme`).
struct ChatMessageCommon {
  // Written as the first seven keys, `id` to `deviceType`, before any member here.
  BaseMessage header;
  std::optional<std::string> img_url;
  std::optional<std::string> to_id;
  std::optional<std::string> to_name;
  std::string text;
  std::string room_id;
  Originality originality = Originality::Original;
  std::optional<std::string> attachment;
  std::optional<std::string> thumbnail;
  std::optional<std::string> original_id;
  std::optional<std::string> original_message;
  std::optional<std::int32_t> size;
  std::optional<std::string> mime;
  // A non-finite longitude or latitude is written as null.
  std::optional<double> longitude;
  std::optional<double> latitude;
  std::optional<bool> is_revoked;
  std::optional<std::vector<std::string>> additional_fields;
  bool pin = false;
  bool favo = false;
  std::int32_t theme = 0;

  // The defaulted comparison checks the header and then each member in declared order.
  bool operator==(const ChatMessageCommon&) const = default;
};

// A message of the chat kinds ChatText to ChatSystem; board sync travels in its `text`.
struct ChatMessage : ChatMessageCommon {
  std::optional<std::string> color;
  std::optional<std::string> effect;
  std::optional<std::string> agent_id;
  std::optional<std::int32_t> view_count;
  std::optional<std::int32_t> like_count;
  std::optional<bool> encrypted;
  std::optional<std::int32_t> unlock_time;
  std::optional<std::int32_t> time_capsule;
  std::optional<bool> is_self_destruct;
  std::optional<std::int32_t> expire_time;
  std::optional<bool> mute;

  // Compares the `ChatMessageCommon` base first, then the chat-only members.
  bool operator==(const ChatMessage&) const = default;
};

// Compact JSON with all 37 keys in declared order, absent values (and non-finite doubles) as
// null, non-ASCII characters as themselves.
std::string serialize_chat_message(const ChatMessage& message);

std::expected<ChatMessage, util::JsonError> parse_chat_message(std::string_view payload);

}  // namespace welk_core::im_core

namespace welk_core::util {

template <>
struct JsonEnum<im_core::Originality> {
  using O = im_core::Originality;
  // Must list the variants in enum order, because `serialize_chat_message` picks names by
  // position.
  static constexpr std::array<std::pair<std::string_view, O>, 3> variants{
      {{"Original", O::Original}, {"Reply", O::Reply}, {"Forward", O::Forward}}};
};

}  // namespace welk_core::util

namespace welk_core::im_core::chat_message_detail {

// The JSON declaration of the shared members, for the chat and news readers.
using C = ChatMessageCommon;
// The order matches the keys the writer emits from imgUrl to theme. The four
// `json_field_or_default` entries are for members that have in-class defaults (Original, false,
// false, 0), unlike text and roomId.
inline constexpr auto common_fields =
    std::tuple{util::json_field("imgUrl", &C::img_url),
               util::json_field("toId", &C::to_id),
               util::json_field("toName", &C::to_name),
               util::json_field("text", &C::text),
               util::json_field("roomId", &C::room_id),
               util::json_field_or_default("originality", &C::originality),
               util::json_field("attachment", &C::attachment),
               util::json_field("thumbnail", &C::thumbnail),
               util::json_field("originalId", &C::original_id),
               util::json_field("originalMessage", &C::original_message),
               util::json_field("size", &C::size),
               util::json_field("mime", &C::mime),
               util::json_field("longitude", &C::longitude),
               util::json_field("latitude", &C::latitude),
               util::json_field("isRevoked", &C::is_revoked),
               util::json_field("additionalFields", &C::additional_fields),
               util::json_field_or_default("pin", &C::pin),
               util::json_field_or_default("favo", &C::favo),
               util::json_field_or_default("theme", &C::theme)};

}  // namespace welk_core::im_core::chat_message_detail
