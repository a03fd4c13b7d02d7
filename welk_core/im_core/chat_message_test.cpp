/*
 * Checks the chat message reader and writer against each other. A message is written with every
 * key in a fixed order, nulls included, and reads back equal. The reader takes header keys in any
 * order and gives missing optional keys their defaults. It refuses malformed input with a fixed
 * message for each case. outcome reduces a read to "ok" or its message so a table of payloads can
 * state each refusal, and minimal builds the smallest message the reader accepts.
 */
#include "welk_core/im_core/chat_message.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace welk_core::im_core {
namespace {

// "ok", or the reader's message without its position.
std::string outcome(std::string_view payload) {
  auto read = parse_chat_message(payload);
  // Only the message is compared, so table rows need no line and column numbers, which would shift
  // as payloads change length.
  return read ? "ok" : read.error().message;
}

// id, text and roomId are the keys the reader demands besides type, which stays at its default and
// is written as ChatText.
ChatMessage minimal() {
  ChatMessage m;
  m.header.id = "m1";
  m.text = "hi";
  m.room_id = "r";
  return m;
}

// Every optional field is written as null rather than left out. The plain fields pin, favo, theme
// and originality are written as false, false, 0 and Original.
constexpr std::string_view minimal_text =
    R"({"id":"m1","type":"ChatText","fromId":null,"fromName":null,"sendTime":null,"deviceName":null,)"
    R"("deviceType":null,"imgUrl":null,"toId":null,"toName":null,"text":"hi","roomId":"r",)"
    R"("originality":"Original","attachment":null,"thumbnail":null,"originalId":null,)"
    R"("originalMessage":null,"size":null,"mime":null,"longitude":null,"latitude":null,)"
    R"("isRevoked":null,"additionalFields":null,"pin":false,"favo":false,"theme":0,"color":null,)"
    R"("effect":null,"agentId":null,"viewCount":null,"likeCount":null,"encrypted":null,)"
    R"("unlockTime":null,"timeCapsule":null,"isSelfDestruct":null,"expireTime":null,"mute":null})";

TEST(ChatMessage, MinimalMessageIsWrittenWithEveryKeyAndReadsBack) {
  EXPECT_EQ(serialize_chat_message(minimal()), minimal_text);
  EXPECT_EQ(parse_chat_message(minimal_text), minimal());
  // Keys absent from the payload read as their defaults, so the four required keys alone give back
  // the same message as the full text.
  EXPECT_EQ(parse_chat_message(R"({"id":"m1","type":"ChatText","text":"hi","roomId":"r"})"),
            minimal());
}

TEST(ChatMessage, FullMessageIsWrittenByteForByteAndReadsBack) {
  ChatMessage m;
  m.header = {"id\"1", MessageType::ChatSystem, "zavik_a/b", "名前", -5, "dev\\ice", "Desktop"};
  m.img_url = "\x01\x1f\x7f";
  m.to_id = "\b\t\n\f\r";
  m.to_name = "😀";
  // A text that is itself JSON is written as one escaped string, not nested: each quote becomes \"
  // and its already-escaped quote becomes \\\".
  m.text = R"({"package":{"title":"a\"b"},"text":"内容更新"})";
  m.room_id = "room";
  m.originality = Originality::Forward;
  // An empty attachment is written as "" and stays distinct from null.
  m.attachment = "";
  m.thumbnail = "t";
  m.original_id = "o";
  m.original_message = "om";
  // The i32 extremes, -2147483648 here and 2147483647 for theme, are written in full.
  m.size = -2147483648;
  m.mime = "text/plain";
  m.longitude = std::numeric_limits<double>::quiet_NaN();
  m.latitude = 0.1;
  m.is_revoked = false;
  // An empty list is written as [], not null.
  m.additional_fields = std::vector<std::string>{};
  m.pin = true;
  m.favo = true;
  m.theme = 2147483647;
  m.color = "red";
  m.effect = "e";
  m.agent_id = "ag";
  m.view_count = 1;
  m.like_count = 2;
  m.encrypted = true;
  m.unlock_time = 3;
  m.time_capsule = 4;
  m.is_self_destruct = false;
  m.expire_time = 5;
  m.mute = true;

  const std::string text = serialize_chat_message(m);
  EXPECT_EQ(
      text,
      R"({"id":"id\"1","type":"ChatSystem","fromId":"zavik_a/b","fromName":"名前","sendTime":-5,)"
      R"("deviceName":"dev\\ice","deviceType":"Desktop","imgUrl":"\u0001\u001f)"
      "\x7f"
      R"(","toId":"\b\t\n\f\r","toName":"😀",)"
      R"("text":"{\"package\":{\"title\":\"a\\\"b\"},\"text\":\"内容更新\"}","roomId":"room",)"
      R"("originality":"Forward","attachment":"","thumbnail":"t","originalId":"o",)"
      R"("originalMessage":"om","size":-2147483648,"mime":"text/plain","longitude":null,)"
      R"("latitude":0.1,"isRevoked":false,"additionalFields":[],"pin":true,"favo":true,)"
      R"("theme":2147483647,"color":"red","effect":"e","agentId":"ag","viewCount":1,"likeCount":2,)"
      R"("encrypted":true,"unlockTime":3,"timeCapsule":4,"isSelfDestruct":false,"expireTime":5,)"
      R"("mute":true})");

  ChatMessage expected = m;
  expected.longitude.reset();  // a non-finite double travels as null
  EXPECT_EQ(parse_chat_message(text), expected);

  // Second pass: infinity is written as null too, and a list entry that is an empty string is
  // kept.
  m.additional_fields = {{"a", ""}};
  m.longitude = std::numeric_limits<double>::infinity();
  EXPECT_NE(serialize_chat_message(m).find(R"("longitude":null,)"), std::string::npos);
  EXPECT_NE(serialize_chat_message(m).find(R"("additionalFields":["a",""],)"), std::string::npos);
}

TEST(ChatMessage, HeaderKeysMayStandAnywhere) {
  EXPECT_EQ(parse_chat_message(R"({"text":"hi","roomId":"r","id":"m1","type":"ChatText"})"),
            minimal());
  EXPECT_EQ(
      parse_chat_message(R"({"text":"hi","id":"m1","pin":false,"type":"ChatText","roomId":"r"})"),
      minimal());
  // sendTime 4294967296 is beyond 32 bits and must still read back exactly, as an i64.
  auto read = parse_chat_message(
      R"({"text":"x","fromName":"n","roomId":"r","sendTime":4294967296,"id":"i","type":"Revoke"})");
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  EXPECT_EQ(read->header.from_name, "n");
  EXPECT_EQ(read->header.send_time, 4294967296);
  EXPECT_EQ(read->header.type, MessageType::Revoke);
}

TEST(ChatMessage, AcceptsAndRefuses) {
  // head leaves the object open, so each row can append more keys or close it.
  const std::string head = R"({"id":"m1","type":"ChatText","text":"hi","roomId":"r")";
  // The refusal lists every type name in declaration order; matching is case-sensitive, so
  // "chattext" fails.
  const std::string unknown_chattext =
      "unknown variant `chattext`, expected one of `ChatText`, `ChatImage`, `ChatVideo`, "
      "`ChatAudio`, "
      "`ChatDocument`, `ChatLocation`, `ChatContact`, `ChatShake`, `ChatSystem`, `ChatRssNews`, "
      "`EventInvitationRequest`, `EventInvitationResponseAccept`, `EventInvitationResponseReject`, "
      "`Presence`, `Revoke`, `PinMsg`, `ChatMarker`, `Typing`, `EnterGroup`, `Membership`, "
      "`CreateGroup`, `DeleteGroup`, `DeleteFriend`, `BlockFriend`, `AddUsersToGroup`, "
      "`RemoveUsersFromGroup`, `UpdateArchive`";
  // The rows cover missing required keys and null where only a plain value fits; a null
  // originality fails as "expected value". Numbers fail when fractional, in exponent form (1e3
  // shows as 1000.0) or outside i32 or i64. Also covered: wrong JSON kinds, case-sensitive names,
  // variants written as one-key objects with null, unknown keys of any nesting (ignored),
  // duplicate keys, trailing non-whitespace, and depth, where 126 brackets inside the object pass
  // and 127 fail.
  const struct {
    std::string payload;
    std::string expected;
  } cases[] = {
      {R"({"id":"m1","type":"ChatText"})", "missing field `text`"},
      {R"({"id":"m1","type":"ChatText","text":"hi"})", "missing field `roomId`"},
      {R"({"type":"ChatText","text":"hi","roomId":"r"})", "missing field `id`"},
      {R"({"id":"m1","text":"hi","roomId":"r"})", "missing field `type`"},
      {head + R"(,"pin":null})", "invalid type: null, expected a boolean"},
      {head + R"(,"favo":null})", "invalid type: null, expected a boolean"},
      {head + R"(,"theme":null})", "invalid type: null, expected i32"},
      {head + R"(,"originality":null})", "expected value"},
      {R"({"id":"m1","type":"ChatText","text":null,"roomId":"r"})",
       "invalid type: null, expected a string"},
      {R"({"id":"m1","type":"ChatText","text":"hi","roomId":null})",
       "invalid type: null, expected a string"},
      {R"({"id":null,"type":"ChatText","text":"hi","roomId":"r"})",
       "invalid type: null, expected a string"},
      {head + R"(,"size":null,"mime":null,"sendTime":null})", "ok"},
      {head + R"(,"theme":1.5})", "invalid type: floating point `1.5`, expected i32"},
      {head + R"(,"theme":1.0})", "invalid type: floating point `1.0`, expected i32"},
      {head + R"(,"size":1e3})", "invalid type: floating point `1000.0`, expected i32"},
      {head + R"(,"size":2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {head + R"(,"size":-2147483649})", "invalid value: integer `-2147483649`, expected i32"},
      {head + R"(,"sendTime":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {head + R"(,"pin":1})", "invalid type: integer `1`, expected a boolean"},
      {head + R"(,"additionalFields":["a",1]})", "invalid type: integer `1`, expected a string"},
      {head + R"(,"longitude":5})", "ok"},
      {R"({"id":"m1","type":"chattext","text":"hi","roomId":"r"})", unknown_chattext},
      {head + R"(,"originality":"reply"})",
       "unknown variant `reply`, expected one of `Original`, `Reply`, `Forward`"},
      {R"({"id":"m1","type":{"ChatText":null},"text":"hi","roomId":"r"})", "ok"},
      {head + R"(,"originality":{"Reply":null}})", "ok"},
      {head + R"(,"newsTitle":{"deep":[1,2,{"x":null}]},"other":true})", "ok"},
      {R"({"id":"m1","fromId":"a","text":"hi","roomId":"r","type":"ChatText","fromId":"b"})",
       "duplicate field `fromId`"},
      {head + R"(,"id":"m2"})", "duplicate field `id`"},
      {head + R"(,"text":"again"})", "duplicate field `text`"},
      {head + "} \t\r\n", "ok"},
      {head + "} x", "trailing characters"},
      {head + "}{}", "trailing characters"},
      {R"(["m1","ChatText"])", "invalid type: sequence, expected struct ChatMessage"},
      {R"("text")", "invalid type: string \"text\", expected struct ChatMessage"},
      {"", "EOF while parsing a value"},
      {head, "EOF while parsing an object"},
      {head + R"(,"x":)" + std::string(126, '[') + std::string(126, ']') + "}", "ok"},
      {head + R"(,"x":)" + std::string(127, '[') + std::string(127, ']') + "}",
       "recursion limit exceeded"},
  };
  // Only the first 120 characters are printed, since the depth rows run to hundreds.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.payload), c.expected) << c.payload.substr(0, 120);
}

TEST(ChatMessage, EveryMessageTypeNameIsAccepted) {
  // Walks the enum's own name table, so every listed name must read back to its value and match
  // to_string.
  for (const auto& [name, type] : util::JsonEnum<MessageType>::variants) {
    auto read = parse_chat_message(R"({"id":"m","type":")" + std::string(name) +
                                   R"(","text":"","roomId":""})");
    ASSERT_TRUE(read.has_value()) << name;
    EXPECT_EQ(read->header.type, type);
    EXPECT_EQ(to_string(type), name);
  }
}

}  // namespace
}  // namespace welk_core::im_core
