#pragma once

#include <string>
#include <string_view>

#include "welk_core/im_core/chat_message.hpp"

namespace welk_core::domain {

// How this client names itself in `deviceName` (11 characters).
inline constexpr std::string_view client_label = "Terminal UI";

// A new ChatText message (fresh id, sent now, from this desktop client) carrying `text` in the
// room; every other field absent or at its default.
im_core::ChatMessage build_chat_message(std::string text, std::string room_id, std::string from_id,
                                        std::string from_name);

}  // namespace welk_core::domain
