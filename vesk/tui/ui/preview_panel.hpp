#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "gant/tui/buffer.hpp"
#include "gant/tui/rect.hpp"
#include "gant/tui/styled_text.hpp"
#include "welk_core/services/board_list_rows.hpp"

namespace vesk::tui::ui {

// What the preview panel shows.
enum class PreviewState : std::uint8_t {
  NoSelection,  // no preview built yet: an instruction
  AllClear,     // Todo tab, nothing selected, nothing open for today: a notice
  Markdown,     // the selected item rendered
};

// Whether a loaded item is a to-do ("Todo" exactly) that is not done and whose start time, else
// due time, else creation time lies within today (`day_start` .. `day_end`, both included).
bool has_open_todo_today(std::span<const welk_core::services::BoardListRow> items,
                         std::int64_t day_start, std::int64_t day_end);

// The eight-character wave of the all-clear notice, moving every wave_step_ms.
inline constexpr std::int64_t wave_step_ms = 180;
std::string wave_frame(std::int64_t now_ms);

struct PreviewPanel {
  PreviewState state = PreviewState::NoSelection;
  bool focused = false;
  bool panel_bg = false;
  std::uint16_t scroll = 0;  // rows of the wrapped Markdown skipped at the top
  std::int64_t now_ms = 0;   // drives the wave
};

// Draws the panel. `markdown` is the rendered preview (used in the Markdown state); it is lent to
// the paragraph for the drawing and comes back unchanged.
void draw_preview(gant::tui::Buffer& buf, const gant::tui::Rect& area, const PreviewPanel& panel,
                  gant::tui::StyledText& markdown);

}  // namespace vesk::tui::ui
