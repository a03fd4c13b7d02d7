#pragma once

#include "gant/tui/buffer.hpp"
#include "vesk/tui/app/app.hpp"

namespace vesk::tui::ui {

// Asks whether to delete the pending item, named by its trimmed title (its first 60 characters).
void draw_delete_confirmation(gant::tui::Buffer& buf, const app::App& app);

}  // namespace vesk::tui::ui
