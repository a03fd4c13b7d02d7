#pragma once

#include <optional>
#include <vector>

#include "gant/tui/line_alignment.hpp"
#include "gant/tui/styled_line.hpp"
#include "gant/tui/text_style.hpp"

namespace gant::tui {

// Lines drawn top to bottom; `style` lies beneath the style of every line.
struct StyledText {
  std::vector<StyledLine> lines = {};
  TextStyle style = {};
  std::optional<LineAlignment> alignment = {};

  friend bool operator==(const StyledText&, const StyledText&) = default;
};

}  // namespace gant::tui
