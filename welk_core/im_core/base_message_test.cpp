/*
 * Tests header parsing: unknown members of any depth are skipped, and known ones must appear once
 * with the right type. The flattened variant reads the header from members that were set aside as
 * key and raw JSON text.
 */
#include "welk_core/im_core/base_message.hpp"

#include <gtest/gtest.h>

namespace welk_core::im_core {
namespace {

// Reduces a parse to "ok" or to the error's message, so cases compare outcomes as strings.
std::string outcome(std::string_view payload) {
  auto read = parse_base_message(payload);
  return read ? "ok" : read.error().message;
}

TEST(BaseMessage, ReadsTheHeaderAloneAndSkipsEverythingElse) {
  // The header keys are scattered among unknown members, one nested three arrays deep. fromId
  // given as null reads as nullopt, the same as an absent key.
  auto read = parse_base_message(
      R"({"text":5,"id":"i","deep":{"a":[[[]]]},"sendTime":-1,"type":"Typing","fromId":null,"deviceType":"Phone"})");
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  EXPECT_EQ(*read, (BaseMessage{"i", MessageType::Typing, std::nullopt, std::nullopt, -1,
                                std::nullopt, "Phone"}));

  // A repeated unknown key is accepted while a repeated id fails, and a fractional sendTime is
  // refused as not an i64.
  const struct {
    std::string payload;
    std::string expected;
  } cases[] = {
      {R"({"id":"i","type":"Typing","text":1,"text":2})", "ok"},
      {R"({"id":"i","type":"Typing","id":"j"})", "duplicate field `id`"},
      {R"({"type":"Typing"})", "missing field `id`"},
      {R"({"id":"i"})", "missing field `type`"},
      {R"({"id":"i","type":"typing"})", "unknown variant `typing`, expected one of `ChatText`"},
      {R"({"id":"i","type":"Typing","sendTime":1.5})",
       "invalid type: floating point `1.5`, expected i64"},
      {R"(["i","Typing"])", "invalid type: sequence, expected struct BaseMessage"},
      {R"(null)", "invalid type: null, expected struct BaseMessage"},
      {R"({"id":"i","type":"Typing"} x)", "trailing characters"},
  };
  // Only the expected prefix is compared, so a message matches without the rest of its text.
  for (const auto& c : cases)
    EXPECT_EQ(outcome(c.payload).substr(0, c.expected.size()), c.expected) << c.payload;
}

TEST(BaseMessage, FlattenedHeaderRefusesRepeatsAndNamesIdBeforeType) {
  using util::JsonMembers;
  // Member order is free: type before id still reads, and the unknown x is ignored.
  EXPECT_EQ(
      read_flattened_header(JsonMembers{{"x", "[1]"}, {"type", "\"Presence\""}, {"id", "\"a\""}})
          ->type,
      MessageType::Presence);
  EXPECT_EQ(
      read_flattened_header(JsonMembers{{"fromId", "\"a\""}, {"fromId", "\"b\""}}).error().message,
      "duplicate field `fromId`");
  // With neither key present, id is the one reported missing.
  EXPECT_EQ(read_flattened_header(JsonMembers{}).error().message, "missing field `id`");
  EXPECT_EQ(read_flattened_header(JsonMembers{{"id", "\"a\""}}).error().message,
            "missing field `type`");
}

}  // namespace
}  // namespace welk_core::im_core
