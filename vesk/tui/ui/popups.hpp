#pragma once

#include "gant/tui/buffer.hpp"
#include "vesk/tui/app/app.hpp"

namespace vesk::tui::ui {

// Everything drawn over the main screen, each while its flag or mode is set, later ones over
// earlier ones: help, new item, edit, full-screen writing, delete, unsaved changes, settings.
void draw_popups(gant::tui::Buffer& buf, app::App& app);

}  // namespace vesk::tui::ui
