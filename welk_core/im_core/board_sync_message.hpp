#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "welk_core/im_core/board_sync_package.hpp"
#include "welk_core/im_core/chat_message.hpp"

namespace welk_core::im_core {

// Board sync travels as chat messages from and to the user's own room, "zavik_{user address}",
// published on "messages/{room}". The sync text says what happened to the item.
inline constexpr std::string_view board_sync_room_prefix = "zavik_";
inline constexpr std::string_view update_sync_text = "内容更新";
inline constexpr std::string_view delete_sync_word = "删除";

std::string board_sync_room(std::string_view user_addr);
std::string board_sync_topic(std::string_view room_id);
// "删除：{title}" (full-width colon, no space).
std::string delete_sync_text(std::string_view title);

// What a board-sync chat message carries in its text: the whole item and the sync text.
struct BoardSyncEnvelope {
  ZavikBoardPackage package;
  std::string text;
};

// {"package":{...},"text":"..."}: compact, keys in byte order at both levels.
std::string serialize_board_sync_envelope(const BoardSyncEnvelope& envelope);

// One received board-sync message: the chat message's id and sender name, and the two members
// of the envelope in its text, the package written again as compact JSON ("null" when absent).
struct ZavikMessage {
  std::string id;
  std::string from_name;
  std::string text;
  std::string package;

  bool operator==(const ZavikMessage&) const = default;
};

enum class BoardSyncAction { Update, Delete };

// "Update" or "Delete".
std::string_view to_string(BoardSyncAction action);

// The board-sync message a chat message carries: one from a "zavik_" sender whose text is a
// JSON object with a string member "text". Any other chat message gives nothing.
std::optional<ZavikMessage> parse_zavik_message(const ChatMessage& message);

// Update when the text contains "内容更新", else Delete when it contains "删除", else nothing.
std::optional<BoardSyncAction> classify_board_sync_text(std::string_view text);

}  // namespace welk_core::im_core
