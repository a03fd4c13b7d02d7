#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "gant/tui/buffer.hpp"
#include "gant/tui/rect.hpp"
#include "gant/tui/styled_line.hpp"
#include "vesk/tui/ui/palette.hpp"

namespace vesk::tui::ui {

// A box that asks the user something, drawn over whatever `area` held: a rounded border and a
// bold title in `accent`, the panel fill when `panel_bg`, and `lines` inside one cell of padding.
// `box` grown about its middle to `rows` rows, as far as `screen` has them: a box sized as a share
// of a small terminal would hide the answers under its bottom border.
gant::tui::Rect with_height_for_answers(gant::tui::Rect box, const gant::tui::Rect& screen,
                                        std::uint16_t rows);

// One answer of a question: "key - action rest", the key bold in its colour.
gant::tui::StyledLine answer_line(std::string_view key, TermColor key_color,
                                  std::string_view action, std::string_view rest);

void draw_question_box(gant::tui::Buffer& buf, const gant::tui::Rect& area, std::string_view title,
                       TermColor accent, bool panel_bg, std::vector<gant::tui::StyledLine> lines);

}  // namespace vesk::tui::ui
