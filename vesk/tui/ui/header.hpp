#pragma once

#include <cstdint>

#include "gant/tui/buffer.hpp"
#include "gant/tui/rect.hpp"
#include "gant/tui/styled_line.hpp"
#include "gant/tui/text_editor.hpp"

namespace vesk::tui::ui {

// `width` spans of "─", coloured from #63B3ED through #C442FF to #EC4899.
gant::tui::StyledLine gradient_rule(std::uint16_t width);

// The three header rows: a gradient rule, the quick-add line, a gradient rule. The focused
// quick-add line shows (a copy of) the editor with its cursor; otherwise its text on one line,
// or a placeholder.
void draw_header(gant::tui::Buffer& buf, const gant::tui::Rect& area,
                 const gant::tui::TextEditor& quick_add, bool focused);

}  // namespace vesk::tui::ui
