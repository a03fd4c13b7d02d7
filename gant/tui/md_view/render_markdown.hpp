#pragma once

#include <string_view>

#include "gant/tui/styled_text.hpp"

namespace gant::tui::md_view {

// Markdown as styled terminal lines: headings, emphasis, lists, task items, quotes, highlighted
// code and boxed tables. Never wraps or truncates lines and never fails.
StyledText render_markdown(std::string_view markdown);

}  // namespace gant::tui::md_view
