/*
 * Checks the readers of the other message kinds by feeding them JSON payloads and comparing the
 * outcome, either "ok" or the reader's error message, with what each case expects. The records are
 * then checked for their defaults and members, and the chat marker reader is checked for reading
 * leniently. That reader yields nothing rather than an error.
 */
#include "welk_core/im_core/other_messages.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace welk_core::im_core {
namespace {

// "ok" or the reader's message without its position.
template <class Record>
std::string outcome(std::expected<Record, util::JsonError> (*reader)(std::string_view),
                    std::string_view payload) {
  // Only the message of a failure is compared, so the expected texts do not depend on where in the
  // payload the reader stopped.
  auto read = reader(payload);
  return read ? "ok" : read.error().message;
}

// The member object is left unclosed so that `with_member` can append keys;
// with_member(R"(,"role":"Owner")") gives
// {"id":"u","firstName":"F","lastName":"L","roomId":"r","role":"Owner"}.
constexpr std::string_view member = R"({"id":"u","firstName":"F","lastName":"L","roomId":"r")";

std::string with_member(std::string_view extra) {
  return std::string(member) + std::string(extra) + "}";
}

// Each case wraps its reader in a lambda so that readers of different record types share one
// std::function column. The cases show several rules. Key names match case-sensitively: "roomid"
// leaves roomId missing, and an unknown "RoomId":5 is ignored whatever its type. Null is refused
// for a required boolean or list. A repeated key is refused, even the header's "type". Whitespace
// after the value is accepted, other characters are not. MemberRole and RoomType are spelled in
// lower case and PresenceType capitalised, or as a one-key object with a null value.
TEST(OtherMessages, ReadersAcceptAndRefuse) {
  const std::string h = R"("id":"m","type":"Typing")";
  const std::string group_head = R"({"id":"m","type":"CreateGroup","name":"g")";
  const struct {
    std::function<std::string(std::string_view)> read;
    std::string payload;
    std::string expected;
  } cases[] = {
      // typing
      {[](auto p) { return outcome(parse_typing_message, p); }, "{" + h + R"(,"isTyping":true})",
       "ok"},
      {[](auto p) { return outcome(parse_typing_message, p); }, "{" + h + R"(,"roomId":"r"})",
       "missing field `isTyping`"},
      {[](auto p) { return outcome(parse_typing_message, p); }, "{" + h + R"(,"isTyping":null})",
       "invalid type: null, expected a boolean"},
      {[](auto p) { return outcome(parse_typing_message, p); },
       "{" + h + R"(,"isTyping":true,"RoomId":5} )", "ok"},
      {[](auto p) { return outcome(parse_typing_message, p); }, "{" + h + R"(,"isTyping":true} x)",
       "trailing characters"},
      {[](auto p) { return outcome(parse_typing_message, p); },
       "{" + h + R"(,"isTyping":true,"isTyping":false})", "duplicate field `isTyping`"},
      {[](auto p) { return outcome(parse_typing_message, p); },
       "{" + h + R"(,"isTyping":true,"type":"Typing"})", "duplicate field `type`"},
      {[](auto p) { return outcome(parse_typing_message, p); }, "[]",
       "invalid type: sequence, expected struct TypingMessage"},
      // membership
      {[](auto p) { return outcome(parse_room_membership_message, p); },
       "{" + h + R"(,"roomId":"r"})", "ok"},
      {[](auto p) { return outcome(parse_room_membership_message, p); },
       "{" + h + R"(,"roomid":"r"})", "missing field `roomId`"},
      {[](auto p) { return outcome(parse_room_membership_message, p); },
       "{" + h + R"(,"roomId":"r","isGroup":null})", "invalid type: null, expected a boolean"},
      {[](auto p) { return outcome(parse_room_membership_message, p); },
       "{" + h + R"(,"roomId":"r","presenceType":null})", "expected value"},
      {[](auto p) { return outcome(parse_room_membership_message, p); },
       "{" + h + R"(,"roomId":"r","members":[)" + with_member(R"(,"role":"Owner")") + "]}",
       "unknown variant `Owner`, expected one of `owner`, `admin`, `member`, `exile`, ``"},
      // presence
      {[](auto p) { return outcome(parse_presence_message, p); }, "{" + h + "}",
       "missing field `presenceType`"},
      {[](auto p) { return outcome(parse_presence_message, p); },
       "{" + h + R"(,"presenceType":"away"})",
       "unknown variant `away`, expected one of `Available`, `Away`, `Unavailable`"},
      {[](auto p) { return outcome(parse_presence_message, p); },
       "{" + h + R"(,"presenceType":{"Away":null}})", "ok"},
      {[](auto p) { return outcome(parse_presence_message, p); }, "{" + h + R"(,"presenceType":1})",
       "expected value"},
      // invitation
      {[](auto p) { return outcome(parse_invitation_message, p); }, "{" + h + "}",
       "missing field `invitationMessageType`"},
      {[](auto p) { return outcome(parse_invitation_message, p); },
       R"({"id":"m","type":"EventInvitationResponseReject","invitationMessageType":"REQUEST_RESPONSE"})",
       "ok"},
      // revoke: every own key optional, but the header is not
      {[](auto p) { return outcome(parse_revoke_message, p); }, R"({"id":"m","type":"Revoke"})",
       "ok"},
      {[](auto p) { return outcome(parse_revoke_message, p); }, R"({"id":"m"})",
       "missing field `type`"},
      // group
      {[](auto p) { return outcome(parse_group_crud_message, p); }, group_head + "}",
       "missing field `members`"},
      {[](auto p) { return outcome(parse_group_crud_message, p); },
       group_head + R"(,"members":null})", "invalid type: null, expected a sequence"},
      {[](auto p) { return outcome(parse_group_crud_message, p); },
       group_head + R"(,"members":[],"roomType":null})", "ok"},
      {[](auto p) { return outcome(parse_group_crud_message, p); },
       group_head + R"(,"members":[],"roomType":"P2P"})",
       "unknown variant `P2P`, expected one of `p2p`, `m2one`, `one2m`, `m2one_topic`, "
       "`m2one_news`"},
      {[](auto p) { return outcome(parse_group_crud_message, p); },
       group_head + R"(,"members":[)" + with_member(R"(,"level":3.5)") + "]}",
       "invalid type: floating point `3.5`, expected i32"},
      {[](auto p) { return outcome(parse_group_crud_message, p); },
       group_head + R"(,"members":[)" + with_member(R"(,"level":1e2)") + "]}",
       "invalid type: floating point `100.0`, expected i32"},
      {[](auto p) { return outcome(parse_group_crud_message, p); },
       group_head + R"(,"members":[)" + with_member(R"(,"level":2147483648)") + "]}",
       "invalid value: integer `2147483648`, expected i32"},
      {[](auto p) { return outcome(parse_group_crud_message, p); },
       group_head + R"(,"members":[)" + with_member(R"(,"level":-2147483648)") + "]}", "ok"},
      {[](auto p) { return outcome(parse_group_crud_message, p); },
       group_head + R"(,"members":[["u","F","L","r",null,null,null,null,1,2]]})",
       "invalid length 10, expected struct RoomMember with 12 elements"},
      {[](auto p) { return outcome(parse_group_crud_message, p); },
       group_head + R"(,"members":[["u","F","L","r",null,null,null,null,1,2,3,"owner",null]]})",
       "trailing characters"},
      {[](auto p) { return outcome(parse_group_crud_message, p); },
       group_head + R"(,"members":["u"]})",
       "invalid type: string \"u\", expected struct RoomMember"},
  };
  // The payload is streamed after a failed expectation so the report names the case.
  for (const auto& c : cases) EXPECT_EQ(c.read(c.payload), c.expected) << c.payload;
}

// Keys may come in any order, with roomId before id. A member whose role is the empty string reads
// as Empty rather than the default Member. An eleven-element array member leaves out the role,
// which then stays Member. Absent presenceType and isGroup keep their defaults.
TEST(OtherMessages, RecordsCarryTheirDefaultsAndMembers) {
  auto membership = parse_room_membership_message(
      R"({"roomId":"r","type":"Membership","members":[)" + with_member(R"(,"role":"")") + "," +
      R"(["u2","F","L","r",null,"g",null,null,1,2,3]],"id":"m"})");
  ASSERT_TRUE(membership.has_value()) << membership.error().to_string();
  EXPECT_EQ(membership->presence_type, PresenceType::Available);
  EXPECT_FALSE(membership->is_group);
  ASSERT_EQ(membership->members->size(), 2u);
  EXPECT_EQ((*membership->members)[0].role, MemberRole::Empty);
  EXPECT_EQ((*membership->members)[1],
            (RoomMember{"u2", "F", "L", "r", std::nullopt, "g", std::nullopt, std::nullopt, 1, 2, 3,
                        MemberRole::Member}));

  // DeleteGroup shares GroupCrudMessage with the other group kinds; members is required but may be
  // empty, and the absent roomType and isPublic stay nullopt and false.
  auto group =
      parse_group_crud_message(R"({"id":"m","type":"DeleteGroup","name":"g","members":[]})");
  ASSERT_TRUE(group.has_value());
  EXPECT_FALSE(group->is_public);
  EXPECT_EQ(group->room_type, std::nullopt);
  EXPECT_TRUE(group->members.empty());
  EXPECT_EQ(group->header.type, MessageType::DeleteGroup);
}

// A status may be a lower-case string or a one-key object with a null value. A fromId or roomId of
// the wrong type does not refuse the marker: it reads as an empty string and nullopt.
TEST(OtherMessages, ChatMarkersAreReadLeniently) {
  const std::string head = R"({"id":"m","type":"ChatMarker","referenceId":"x")";
  EXPECT_EQ(parse_chat_marker(head + R"(,"status":"read","fromId":"f","roomId":"r"})"),
            (ChatMarkerMessage{"m", "ChatMarker", "f", "r", "x", MarkerStatus::Read}));
  EXPECT_EQ(parse_chat_marker(head + R"(,"status":{"played":null},"fromId":5,"roomId":5})"),
            (ChatMarkerMessage{"m", "ChatMarker", "", std::nullopt, "x", MarkerStatus::Played}));
  // Refused are: a missing or capitalised status, null, an object with a non-null value or two
  // keys, a missing or non-string referenceId, trailing text, a non-object, and text that is no
  // JSON.
  const std::string refused[] = {
      head + "}",
      head + R"(,"status":"Read"})",
      head + R"(,"status":null})",
      head + R"(,"status":{"read":1}})",
      head + R"(,"status":{"read":null,"played":null}})",
      R"({"id":"m","type":"ChatMarker","referenceId":5,"status":"read"})",
      R"({"id":"m","type":"ChatMarker","status":"read"})",
      head + R"(,"status":"read"} x)",
      "[1]",
      "not json",
  };
  for (const auto& payload : refused)
    EXPECT_EQ(parse_chat_marker(payload), std::nullopt) << payload;
}

}  // namespace
}  // namespace welk_core::im_core
