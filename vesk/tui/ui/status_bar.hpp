#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gant/tui/buffer.hpp"
#include "gant/tui/rect.hpp"
#include "gant/tui/styled_line.hpp"
#include "welk_core/im_core/connection_status.hpp"

namespace vesk::tui::ui {

// What the status bar shows of messaging.
struct ImSummary {
  welk_core::im_core::ConnectionStatus status = {};
  std::optional<std::string> user = {};
  std::uint64_t unread = 0;
  std::optional<std::string> last_message = {};
  std::size_t board_backlog = 0;  // received changes waiting for the board
};

// The status bar: connection status, unread mail, the start of the last message, key hints.
gant::tui::StyledLine build_status_line(const ImSummary& im, std::string_view hint);

void draw_status_bar(gant::tui::Buffer& buf, const gant::tui::Rect& area, const ImSummary& im,
                     std::string_view hint);

// The last operation's or IM event's notice, on the row below the status bar.
void draw_status_message(gant::tui::Buffer& buf, const gant::tui::Rect& row,
                         std::string_view message);

}  // namespace vesk::tui::ui
