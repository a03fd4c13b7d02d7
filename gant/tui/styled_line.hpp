#pragma once

#include <optional>
#include <vector>

#include "gant/tui/line_alignment.hpp"
#include "gant/tui/styled_span.hpp"
#include "gant/tui/text_style.hpp"

namespace gant::tui {

// One terminal line; its style is drawn beneath the styles of its spans.
struct StyledLine {
  std::vector<StyledSpan> spans = {};
  TextStyle style = {};
  std::optional<LineAlignment> alignment = {};

  friend bool operator==(const StyledLine&, const StyledLine&) = default;
};

}  // namespace gant::tui
