/*
 * Writes a `ChatMessage` as compact JSON and reads one back. Writing builds an insertion-ordered
 * object by hand: the seven header keys, then the shared members, then the chat-only ones. Reading
 * goes through `parse_with_flattened_header`, and the `JsonRecord` specialization here declares
 * the chat keys for `FlattenedReading<ChatMessage>`. The two key lists are kept separately, so a
 * new member must be added to both.
 */
#include "welk_core/im_core/chat_message.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace welk_core::im_core {
namespace {

using Json = nlohmann::ordered_json;

// An absent value becomes JSON null; a present one is converted as is.
template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// For `optional<double>` overload resolution picks this non-template function over the template,
// so a NaN or infinite longitude or latitude is written as null.
Json or_null(const std::optional<double>& value) {
  return value && std::isfinite(*value) ? Json(*value) : Json(nullptr);
}

}  // namespace
}  // namespace welk_core::im_core

namespace welk_core::util {

template <>
struct JsonRecord<im_core::FlattenedReading<im_core::ChatMessage>> {
  using M = im_core::FlattenedReading<im_core::ChatMessage>;
  static constexpr std::string_view name = "ChatMessage";
  // The shared fields come first and the chat-only keys follow in declared order;
  // `json_other_members` on `set_aside` comes after every named field.
  static constexpr auto fields = std::tuple_cat(
      im_core::chat_message_detail::common_fields,
      std::tuple{json_field("color", &M::color), json_field("effect", &M::effect),
                 json_field("agentId", &M::agent_id), json_field("viewCount", &M::view_count),
                 json_field("likeCount", &M::like_count), json_field("encrypted", &M::encrypted),
                 json_field("unlockTime", &M::unlock_time),
                 json_field("timeCapsule", &M::time_capsule),
                 json_field("isSelfDestruct", &M::is_self_destruct),
                 json_field("expireTime", &M::expire_time), json_field("mute", &M::mute),
                 json_other_members(&M::set_aside)});
};

}  // namespace welk_core::util

namespace welk_core::im_core {

std::string serialize_chat_message(const ChatMessage& m) {
  const BaseMessage& h = m.header;
  // `ordered_json` keeps insertion order, so the order of the assignments below is the wire order:
  // 7 header keys, 19 shared, 11 chat-only, 37 in all.
  Json json = Json::object();
  json["id"] = h.id;
  json["type"] = to_string(h.type);
  json["fromId"] = or_null(h.from_id);
  json["fromName"] = or_null(h.from_name);
  json["sendTime"] = or_null(h.send_time);
  json["deviceName"] = or_null(h.device_name);
  json["deviceType"] = or_null(h.device_type);
  json["imgUrl"] = or_null(m.img_url);
  json["toId"] = or_null(m.to_id);
  json["toName"] = or_null(m.to_name);
  json["text"] = m.text;
  json["roomId"] = m.room_id;
  // Indexes `variants` by the enum's underlying value, e.g. Reply (1) writes "Reply". This works
  // only while the array lists the variants in enum order.
  json["originality"] =
      util::JsonEnum<Originality>::variants[static_cast<std::size_t>(m.originality)].first;
  json["attachment"] = or_null(m.attachment);
  json["thumbnail"] = or_null(m.thumbnail);
  json["originalId"] = or_null(m.original_id);
  json["originalMessage"] = or_null(m.original_message);
  json["size"] = or_null(m.size);
  json["mime"] = or_null(m.mime);
  json["longitude"] = or_null(m.longitude);
  json["latitude"] = or_null(m.latitude);
  json["isRevoked"] = or_null(m.is_revoked);
  json["additionalFields"] = or_null(m.additional_fields);
  json["pin"] = m.pin;
  json["favo"] = m.favo;
  json["theme"] = m.theme;
  json["color"] = or_null(m.color);
  json["effect"] = or_null(m.effect);
  json["agentId"] = or_null(m.agent_id);
  json["viewCount"] = or_null(m.view_count);
  json["likeCount"] = or_null(m.like_count);
  json["encrypted"] = or_null(m.encrypted);
  json["unlockTime"] = or_null(m.unlock_time);
  json["timeCapsule"] = or_null(m.time_capsule);
  json["isSelfDestruct"] = or_null(m.is_self_destruct);
  json["expireTime"] = or_null(m.expire_time);
  json["mute"] = or_null(m.mute);
  // Texts read from the wire are UTF-8 already; anything else is replaced rather than thrown.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<ChatMessage, util::JsonError> parse_chat_message(std::string_view payload) {
  return parse_with_flattened_header<ChatMessage>(payload);
}

}  // namespace welk_core::im_core
