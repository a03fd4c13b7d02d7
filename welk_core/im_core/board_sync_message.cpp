/*
 * Builds the room, the topic and the delete text of board sync, and writes a package and a sync
 * text as the envelope JSON. On receipt, it picks board-sync messages out of chat messages and
 * classifies their sync text.
 */
#include "welk_core/im_core/board_sync_message.hpp"

#include <nlohmann/json.hpp>

#include "welk_core/util/json_reader.hpp"

namespace welk_core::im_core {

std::string board_sync_room(std::string_view user_addr) {
  return std::string(board_sync_room_prefix).append(user_addr);
}

std::string board_sync_topic(std::string_view room_id) {
  return std::string("messages/").append(room_id);
}

std::string delete_sync_text(std::string_view title) {
  return std::string(delete_sync_word).append("：").append(title);
}

std::string serialize_board_sync_envelope(const BoardSyncEnvelope& envelope) {
  nlohmann::json json = nlohmann::json::object();
  json["package"] = package_to_json_value(envelope.package);
  json["text"] = envelope.text;
  // The output is compact. error_handler_t::replace writes invalid UTF-8 in any string as U+FFFD
  // instead of throwing. Keys come out sorted because nlohmann::json keeps object members in a
  // std::map.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string_view to_string(BoardSyncAction action) {
  return action == BoardSyncAction::Update ? "Update" : "Delete";
}

std::optional<ZavikMessage> parse_zavik_message(const ChatMessage& message) {
  const auto& from_id = message.header.from_id;
  // The prefix test is case-sensitive, and a sender id that is just "zavik_" passes.
  if (!from_id || !from_id->starts_with(board_sync_room_prefix)) return std::nullopt;
  nlohmann::json envelope;
  try {
    util::JsonReader reader(message.text);
    envelope = reader.read_json();
    // finish refuses anything but white space after the value, so a valid envelope followed by
    // other text is no board-sync message.
    reader.finish();
  } catch (const util::JsonError&) {
    return std::nullopt;
  }
  if (!envelope.is_object()) return std::nullopt;
  const auto text = envelope.find("text");
  if (text == envelope.end() || !text->is_string()) return std::nullopt;
  // A package of any JSON type is kept and written again compactly; only an absent package gives
  // "null".
  const auto package = envelope.find("package");
  return ZavikMessage{
      .id = message.header.id,
      .from_name = message.header.from_name.value_or(""),
      .text = text->get<std::string>(),
      .package = package == envelope.end()
                     ? "null"
                     : package->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
  };
}

std::optional<BoardSyncAction> classify_board_sync_text(std::string_view text) {
  // Update is tested first, so a text holding both the update text and the delete word counts as
  // an update.
  if (text.find(update_sync_text) != std::string_view::npos) return BoardSyncAction::Update;
  if (text.find(delete_sync_word) != std::string_view::npos) return BoardSyncAction::Delete;
  return std::nullopt;
}

}  // namespace welk_core::im_core
