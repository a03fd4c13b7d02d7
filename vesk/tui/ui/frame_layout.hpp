#pragma once

#include <optional>

#include "gant/tui/rect.hpp"

namespace vesk::tui::ui {

// Where the screen elements go. The inner area leaves two columns left and right and one row
// above and below; with 20 rows or more inside, a dashboard band sits above the status bar,
// below that the tab bar takes two rows instead.
struct FrameLayout {
  gant::tui::Rect header;
  gant::tui::Rect tabs;
  gant::tui::Rect main;
  std::optional<gant::tui::Rect> dashboard;
  gant::tui::Rect status;
  gant::tui::Rect message;  // the bottom margin row, from column 2: the status message
};

FrameLayout frame_layout(const gant::tui::Rect& area);

// The list, and with the preview shown the gap column and the preview panel.
struct MainLayout {
  gant::tui::Rect list;
  std::optional<gant::tui::Rect> gap;
  std::optional<gant::tui::Rect> preview;
};

MainLayout main_layout(const gant::tui::Rect& main, bool show_preview);

}  // namespace vesk::tui::ui
