// Board sync: the envelope in a chat message's text and the board item package inside it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "welk_core/im_core/board_sync_message.hpp"
#include "welk_core/im_core/board_sync_package.hpp"
#include "welk_core/im_core/chat_message.hpp"

using namespace welk_core::im_core;

namespace {

ChatMessage from_own_room(std::string text) {
  ChatMessage message;
  message.header.id = "m1";
  message.header.from_id = board_sync_room("me");
  message.room_id = board_sync_room("me");
  message.text = std::move(text);
  return message;
}

// A package that was read is sent again: written, it reads back as the same item.
void check_package_round_trip(const ZavikBoardPackage& package, const std::string& sync_text) {
  const std::string json = package_to_json_value(package).dump();
  const auto again = parse_board_package(json);
  FUZZ_CHECK(again.has_value() && *again == package);

  // Through the wire: envelope in a chat message, then read as a peer reads it.
  const ChatMessage sent = from_own_room(serialize_board_sync_envelope({package, sync_text}));
  const auto received = parse_chat_message(serialize_chat_message(sent));
  FUZZ_CHECK(received.has_value());
  const auto zavik = parse_zavik_message(*received);
  FUZZ_CHECK(zavik.has_value() && zavik->text == sync_text);
  const auto package_again = parse_board_package(zavik->package);
  FUZZ_CHECK(package_again.has_value() && *package_again == package);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto package = parse_board_package(text))
    check_package_round_trip(*package, "内容更新");

  const auto zavik = parse_zavik_message(from_own_room(std::string(text)));
  if (!zavik) return 0;
  if (const auto package = parse_board_package(zavik->package))
    check_package_round_trip(*package, zavik->text);
  return 0;
}
