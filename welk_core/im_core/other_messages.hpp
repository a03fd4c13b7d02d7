#pragma once

// The message kinds besides chat and news: read (so that a malformed one is refused like any
// other message) and handed to their handler slot, which nothing fills.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "welk_core/im_core/base_message.hpp"
#include "welk_core/util/json_reader.hpp"

namespace welk_core::im_core {

enum class PresenceType : std::uint8_t { Available, Away, Unavailable };
enum class InvitationMessageType : std::uint8_t { RequestResponse, Error, Info };
enum class RoomType : std::uint8_t { P2p, M2one, One2m, M2oneTopic, M2oneNews };
// `Empty` travels as the empty string; an absent role is Member.
enum class MemberRole : std::uint8_t { Owner, Admin, Member, Exile, Empty };
enum class MarkerStatus : std::uint8_t { Delivered, Read, Played };

struct RoomMember {
  std::string id;
  std::string first_name;
  std::string last_name;
  std::string room_id;
  std::optional<std::string> avatar;
  std::optional<std::string> gender;
  std::optional<std::string> loc;
  std::optional<std::string> sign;
  std::optional<std::int32_t> level;
  std::optional<std::int32_t> vip_plan;
  std::optional<std::int32_t> vip_start_time;
  MemberRole role = MemberRole::Member;

  bool operator==(const RoomMember&) const = default;
};

struct RevokeMessage {
  BaseMessage header;
  std::optional<std::string> text;
  std::optional<std::string> from_avatar;
  std::optional<std::string> room_id;
  std::optional<std::string> revoke_msg_id;
  std::optional<std::string> revoke_comment;

  bool operator==(const RevokeMessage&) const = default;
};

struct RoomMembershipMessage {
  BaseMessage header;
  std::optional<std::string> first_name;
  std::optional<std::string> last_name;
  std::string room_id;
  std::optional<std::string> avatar;
  PresenceType presence_type = PresenceType::Available;
  bool is_group = false;
  std::optional<std::vector<RoomMember>> members;

  bool operator==(const RoomMembershipMessage&) const = default;
};

// Shared by the three invitation kinds; the record does not tell which one it came with.
struct InvitationMessage {
  BaseMessage header;
  InvitationMessageType invitation_message_type = InvitationMessageType::RequestResponse;
  std::optional<std::string> text;
  std::optional<std::string> from_avatar;

  bool operator==(const InvitationMessage&) const = default;
};

struct TypingMessage {
  BaseMessage header;
  std::optional<std::string> room_id;
  bool is_typing = false;

  bool operator==(const TypingMessage&) const = default;
};

struct PresenceMessage {
  BaseMessage header;
  PresenceType presence_type = PresenceType::Available;
  std::optional<std::string> last_presence;
  std::optional<std::string> device_info;

  bool operator==(const PresenceMessage&) const = default;
};

// Shared by the four group kinds.
struct GroupCrudMessage {
  BaseMessage header;
  std::string name;
  std::optional<std::string> avatar;
  std::optional<std::string> intro;
  std::optional<std::string> speak_type;
  std::optional<RoomType> room_type;
  bool is_public = false;
  std::vector<RoomMember> members;
  std::optional<std::string> password;

  bool operator==(const GroupCrudMessage&) const = default;
};

// Read leniently from the whole payload: `type` stays text.
struct ChatMarkerMessage {
  std::string id;
  std::string type;
  std::string from_id;
  std::optional<std::string> room_id;
  std::string reference_id;
  MarkerStatus status = MarkerStatus::Delivered;

  bool operator==(const ChatMarkerMessage&) const = default;
};

std::expected<RevokeMessage, util::JsonError> parse_revoke_message(std::string_view payload);
std::expected<RoomMembershipMessage, util::JsonError> parse_room_membership_message(
    std::string_view payload);
std::expected<InvitationMessage, util::JsonError> parse_invitation_message(
    std::string_view payload);
std::expected<TypingMessage, util::JsonError> parse_typing_message(std::string_view payload);
std::expected<PresenceMessage, util::JsonError> parse_presence_message(std::string_view payload);
std::expected<GroupCrudMessage, util::JsonError> parse_group_crud_message(std::string_view payload);

// Nothing, without a reason, when the payload is no JSON or a required member is missing or wrong.
std::optional<ChatMarkerMessage> parse_chat_marker(std::string_view payload);

}  // namespace welk_core::im_core
