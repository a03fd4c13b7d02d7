#pragma once

#include "gant/tui/buffer.hpp"
#include "vesk/tui/app/app.hpp"

namespace vesk::tui::ui {

// The display settings as a list beside the keys that change them. Drawing the list may move
// the settings list's scroll offset to keep the selected row in view.
void draw_settings_popup(gant::tui::Buffer& buf, app::App& app);

}  // namespace vesk::tui::ui
