#pragma once

#include "gant/tui/buffer.hpp"
#include "vesk/tui/app/app.hpp"

namespace vesk::tui::ui {

// Asks what to do with the unsaved text when the writing mode is left: save, discard or stay.
void draw_unsaved_changes_popup(gant::tui::Buffer& buf, const app::App& app);

}  // namespace vesk::tui::ui
