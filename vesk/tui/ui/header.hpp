#pragma once

#include <cstdint>

#include "gant/tui/styled_line.hpp"

namespace vesk::tui::ui {

// `width` spans of "─", coloured from #63B3ED through #C442FF to #EC4899.
gant::tui::StyledLine gradient_rule(std::uint16_t width);

}  // namespace vesk::tui::ui
