// Incoming MQTT payloads as the IM core dispatches them: the header, then the record of its kind.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "welk_core/im_core/base_message.hpp"
#include "welk_core/im_core/dispatch.hpp"
#include "welk_core/im_core/message_handlers.hpp"

using namespace welk_core::im_core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string payload(reinterpret_cast<const char*>(data), size);
  const auto header = parse_base_message(payload);
  int delivered = 0;

  // Every record carries the header that dispatch read from the same payload.
  const auto same_header = [&](const BaseMessage& h) {
    ++delivered;
    FUZZ_CHECK(header.has_value() && h == *header);
  };
  MessageHandlers h;
  h.chat = [&](ChatMessage message) {
    same_header(message.header);
    // A chat message is also sent: what is written reads back as the same message.
    const std::string written = serialize_chat_message(message);
    const auto again = parse_chat_message(written);
    FUZZ_CHECK(again.has_value() && *again == message);
    FUZZ_CHECK(serialize_chat_message(*again) == written);
  };
  h.news = [&](RssNewsMessage m) { same_header(m.header); };
  h.invitation = [&](InvitationMessage m) { same_header(m.header); };
  h.presence = [&](PresenceMessage m) { same_header(m.header); };
  h.revoke = [&](RevokeMessage m) { same_header(m.header); };
  h.typing = [&](TypingMessage m) { same_header(m.header); };
  h.membership = [&](RoomMembershipMessage m) { same_header(m.header); };
  h.group = [&](GroupCrudMessage m) { same_header(m.header); };
  h.board_sync = [&](ZavikMessage m) {
    ++delivered;
    FUZZ_CHECK(header.has_value() && m.id == header->id);
  };
  h.marker = [&](ChatMarkerMessage) {
    ++delivered;
    FUZZ_CHECK(header.has_value());
  };
  h.raw = [&](std::string, std::string) { ++delivered; };

  const std::string topic = "messages/room";
  dispatch_incoming_message(h, classify_topic(topic), topic, payload);
  FUZZ_CHECK(delivered <= 1);
  // Only a payload without a readable header goes nowhere, or one whose record does not read.
  if (!header) FUZZ_CHECK(delivered == 1);
  return 0;
}
