#pragma once

#include <cstdint>

#include "gant/tui/buffer.hpp"
#include "gant/tui/rect.hpp"
#include "vesk/tui/app/app.hpp"

namespace vesk::tui::ui {

// The full-screen writing mode: a header with the item's particulars, the keys and the unsaved
// mark; the content soft-wrapped in an editor panel; the rendered preview beside it when shown.
void draw_content_writing(gant::tui::Buffer& buf, app::App& app);

// The editor panel: the content soft-wrapped to the panel's inner width, the cursor shown where
// the wrap put it.
void content_editor_panel(gant::tui::Buffer& buf, app::App& app, const gant::tui::Rect& area);

// Rebuilds the app's wrapped rows of the content and the cursor's place in them for a panel
// `width` columns wide. Width 0 keeps the previous rows and cursor.
void wrap_editor_lines(app::App& app, std::uint16_t width);

}  // namespace vesk::tui::ui
