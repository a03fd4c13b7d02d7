#pragma once

#include <string_view>

#include "gant/tui/buffer.hpp"

namespace vesk::tui::ui {

// The keys, one per line, as the help popup shows them.
extern const std::string_view help_text;

// The help over the middle of the screen; what does not fit is cut at the bottom border.
void draw_help_popup(gant::tui::Buffer& buf);

}  // namespace vesk::tui::ui
