#pragma once

#include "gant/tui/buffer.hpp"
#include "vesk/tui/app/app.hpp"

namespace vesk::tui::ui {

// The new-item form: title, type picker, content with its rendered preview (from the top), keys.
void draw_new_item_popup(gant::tui::Buffer& buf, const app::App& app);

// The edit form: as the new-item form with a status picker beside the type picker; its preview
// follows the content cursor, and the scroll it settles on is stored in the app.
void draw_edit_popup(gant::tui::Buffer& buf, app::App& app);

}  // namespace vesk::tui::ui
