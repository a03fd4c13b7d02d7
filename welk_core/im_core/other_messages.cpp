/*
 * Tells the JSON reader how to read the payloads of presence, typing, invitation, revoke, group
 * and membership messages. JsonEnum specializations give the wire names of their enums, and
 * JsonRecord specializations of FlattenedReading<T> give the keys of each record. The six parse_*
 * functions pass a payload to parse_with_flattened_header with their record type and return either
 * the record or a JsonError. Chat markers are read another way: the payload becomes a generic JSON
 * value whose members are picked out by hand, and any failure gives an empty optional rather than
 * an error.
 */
#include "welk_core/im_core/other_messages.hpp"

#include <nlohmann/json.hpp>

namespace welk_core::util {

using namespace im_core;

// Wire names of the presence states, e.g. "Away" for PresenceType::Away.
template <>
struct JsonEnum<PresenceType> {
  static constexpr std::array<std::pair<std::string_view, PresenceType>, 3> variants{
      {{"Available", PresenceType::Available},
       {"Away", PresenceType::Away},
       {"Unavailable", PresenceType::Unavailable}}};
};

template <>
struct JsonEnum<InvitationMessageType> {
  using I = InvitationMessageType;
  // The wire names are upper case with underscores, unlike the enumerators, e.g.
  // "REQUEST_RESPONSE" for RequestResponse.
  static constexpr std::array<std::pair<std::string_view, I>, 3> variants{
      {{"REQUEST_RESPONSE", I::RequestResponse}, {"ERROR", I::Error}, {"INFO", I::Info}}};
};

template <>
struct JsonEnum<RoomType> {
  // Room kinds by their lower-case wire names, e.g. "m2one_topic" for M2oneTopic and "m2one_news"
  // for M2oneNews.
  static constexpr std::array<std::pair<std::string_view, RoomType>, 5> variants{
      {{"p2p", RoomType::P2p},
       {"m2one", RoomType::M2one},
       {"one2m", RoomType::One2m},
       {"m2one_topic", RoomType::M2oneTopic},
       {"m2one_news", RoomType::M2oneNews}}};
};

template <>
struct JsonEnum<MemberRole> {
  // The empty string is a name of its own: a role of "" is read as MemberRole::Empty, not
  // rejected.
  static constexpr std::array<std::pair<std::string_view, MemberRole>, 5> variants{
      {{"owner", MemberRole::Owner},
       {"admin", MemberRole::Admin},
       {"member", MemberRole::Member},
       {"exile", MemberRole::Exile},
       {"", MemberRole::Empty}}};
};

template <>
struct JsonEnum<MarkerStatus> {
  static constexpr std::array<std::pair<std::string_view, MarkerStatus>, 3> variants{
      {{"delivered", MarkerStatus::Delivered},
       {"read", MarkerStatus::Read},
       {"played", MarkerStatus::Played}}};
};

template <>
struct JsonRecord<RoomMember> {
  using M = RoomMember;
  static constexpr std::string_view name = "RoomMember";
  // Keys are camelCase on the wire, e.g. "vipStartTime" for vip_start_time. Only role is declared
  // with json_field_or_default.
  static constexpr auto fields = std::tuple{json_field("id", &M::id),
                                            json_field("firstName", &M::first_name),
                                            json_field("lastName", &M::last_name),
                                            json_field("roomId", &M::room_id),
                                            json_field("avatar", &M::avatar),
                                            json_field("gender", &M::gender),
                                            json_field("loc", &M::loc),
                                            json_field("sign", &M::sign),
                                            json_field("level", &M::level),
                                            json_field("vipPlan", &M::vip_plan),
                                            json_field("vipStartTime", &M::vip_start_time),
                                            json_field_or_default("role", &M::role)};
};

template <>
struct JsonRecord<FlattenedReading<RevokeMessage>> {
  using M = FlattenedReading<RevokeMessage>;
  static constexpr std::string_view name = "RevokeMessage";
  // Each FlattenedReading record lists the keys of the message's own fields and ends with
  // json_other_members bound to set_aside, which names no key of its own.
  static constexpr auto fields = std::tuple{json_field("text", &M::text),
                                            json_field("fromAvatar", &M::from_avatar),
                                            json_field("roomId", &M::room_id),
                                            json_field("revokeMsgId", &M::revoke_msg_id),
                                            json_field("revokeComment", &M::revoke_comment),
                                            json_other_members(&M::set_aside)};
};

template <>
struct JsonRecord<FlattenedReading<RoomMembershipMessage>> {
  using M = FlattenedReading<RoomMembershipMessage>;
  static constexpr std::string_view name = "RoomMembershipMessage";
  // In this record, presenceType and isGroup are declared with json_field_or_default, unlike the
  // other keys.
  static constexpr auto fields =
      std::tuple{json_field("firstName", &M::first_name),
                 json_field("lastName", &M::last_name),
                 json_field("roomId", &M::room_id),
                 json_field("avatar", &M::avatar),
                 json_field_or_default("presenceType", &M::presence_type),
                 json_field_or_default("isGroup", &M::is_group),
                 json_field("members", &M::members),
                 json_other_members(&M::set_aside)};
};

template <>
struct JsonRecord<FlattenedReading<InvitationMessage>> {
  using M = FlattenedReading<InvitationMessage>;
  static constexpr std::string_view name = "InvitationMessage";
  static constexpr auto fields =
      std::tuple{json_field("invitationMessageType", &M::invitation_message_type),
                 json_field("text", &M::text), json_field("fromAvatar", &M::from_avatar),
                 json_other_members(&M::set_aside)};
};

template <>
struct JsonRecord<FlattenedReading<TypingMessage>> {
  using M = FlattenedReading<TypingMessage>;
  static constexpr std::string_view name = "TypingMessage";
  static constexpr auto fields =
      std::tuple{json_field("roomId", &M::room_id), json_field("isTyping", &M::is_typing),
                 json_other_members(&M::set_aside)};
};

template <>
struct JsonRecord<FlattenedReading<PresenceMessage>> {
  using M = FlattenedReading<PresenceMessage>;
  static constexpr std::string_view name = "PresenceMessage";
  static constexpr auto fields = std::tuple{
      json_field("presenceType", &M::presence_type), json_field("lastPresence", &M::last_presence),
      json_field("deviceInfo", &M::device_info), json_other_members(&M::set_aside)};
};

template <>
struct JsonRecord<FlattenedReading<GroupCrudMessage>> {
  using M = FlattenedReading<GroupCrudMessage>;
  static constexpr std::string_view name = "GroupCrudMessage";
  // The wire key "public" goes to is_public. It is the only key in this record declared with
  // json_field_or_default.
  static constexpr auto fields = std::tuple{
      json_field("name", &M::name),          json_field("avatar", &M::avatar),
      json_field("intro", &M::intro),        json_field("speakType", &M::speak_type),
      json_field("roomType", &M::room_type), json_field_or_default("public", &M::is_public),
      json_field("members", &M::members),    json_field("password", &M::password),
      json_other_members(&M::set_aside)};
};

}  // namespace welk_core::util

namespace welk_core::im_core {

// Each parser forwards to parse_with_flattened_header with its record type, so the keys it reads
// are those of the matching JsonRecord<FlattenedReading<...>> above. A failure comes back as the
// JsonError in the expected.
std::expected<RevokeMessage, util::JsonError> parse_revoke_message(std::string_view payload) {
  return parse_with_flattened_header<RevokeMessage>(payload);
}

std::expected<RoomMembershipMessage, util::JsonError> parse_room_membership_message(
    std::string_view payload) {
  return parse_with_flattened_header<RoomMembershipMessage>(payload);
}

std::expected<InvitationMessage, util::JsonError> parse_invitation_message(
    std::string_view payload) {
  return parse_with_flattened_header<InvitationMessage>(payload);
}

std::expected<TypingMessage, util::JsonError> parse_typing_message(std::string_view payload) {
  return parse_with_flattened_header<TypingMessage>(payload);
}

std::expected<PresenceMessage, util::JsonError> parse_presence_message(std::string_view payload) {
  return parse_with_flattened_header<PresenceMessage>(payload);
}

std::expected<GroupCrudMessage, util::JsonError> parse_group_crud_message(
    std::string_view payload) {
  return parse_with_flattened_header<GroupCrudMessage>(payload);
}

namespace {

// Yields nullopt when the key is missing or its value is not a string, so {"id": 5} gives no id.
std::optional<std::string> string_member(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A name, or an object whose only member is a name with null as its value.
std::optional<MarkerStatus> marker_status(const nlohmann::json& object) {
  // Both {"status":"read"} and {"status":{"read":null}} yield MarkerStatus::Read. A missing status
  // key gives nullopt.
  const auto it = object.find("status");
  if (it == object.end()) return std::nullopt;
  std::string name;
  if (it->is_string()) {
    name = it->get<std::string>();
  } else if (it->is_object() && it->size() == 1 && it->begin().value().is_null()) {
    // The object's single key is the name. An object such as {"read": 1}, or one with two keys,
    // falls to the else and gives nullopt.
    name = it->begin().key();
  } else {
    return std::nullopt;
  }
  // The name must equal a wire name exactly, so "Read" or "seen" finds no match and gives nullopt.
  for (const auto& [variant, status] : util::JsonEnum<MarkerStatus>::variants) {
    if (variant == name) return status;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ChatMarkerMessage> parse_chat_marker(std::string_view payload) {
  nlohmann::json value;
  // finish runs inside the try, so a JsonError from it also gives nullopt, the same as malformed
  // JSON.
  try {
    util::JsonReader reader(payload);
    value = reader.read_json();
    reader.finish();
  } catch (const util::JsonError&) {
    return std::nullopt;
  }
  // Well-formed JSON that is not an object, such as an array or a string, is rejected.
  if (!value.is_object()) return std::nullopt;
  auto id = string_member(value, "id");
  auto type = string_member(value, "type");
  auto reference_id = string_member(value, "referenceId");
  auto status = marker_status(value);
  // id, type, referenceId and a known status are all required. If any one is missing or of the
  // wrong type, the whole marker is dropped.
  if (!id || !type || !reference_id || !status) return std::nullopt;
  // The arguments follow the member order of ChatMarkerMessage. A missing or non-string fromId
  // becomes "", while a missing or non-string roomId is kept as an empty optional.
  return ChatMarkerMessage{std::move(*id),
                           std::move(*type),
                           string_member(value, "fromId").value_or(""),
                           string_member(value, "roomId"),
                           std::move(*reference_id),
                           *status};
}

}  // namespace welk_core::im_core
