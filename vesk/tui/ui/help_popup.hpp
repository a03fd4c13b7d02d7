#pragma once

#include "gant/tui/buffer.hpp"

namespace vesk::tui::ui {

// The keys, one per line, over the middle of the screen; what does not fit is cut at the
// bottom border.
void draw_help_popup(gant::tui::Buffer& buf);

}  // namespace vesk::tui::ui
