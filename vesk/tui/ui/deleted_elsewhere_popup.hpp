#pragma once

#include "gant/tui/buffer.hpp"
#include "vesk/tui/app/app.hpp"

namespace vesk::tui::ui {

// Says that the written item was deleted elsewhere and why the save failed, and asks what becomes
// of the text: a new item, gone, or written on.
void draw_deleted_elsewhere_popup(gant::tui::Buffer& buf, const app::App& app);

}  // namespace vesk::tui::ui
