/*
 * Flattens styled lines into strings that tests can compare: each line becomes its style in braces
 * and a colon, then each span's content followed by its style in braces.
 */
#pragma once

// Readable dumps of styled lines for tests: "{line style}: text{style}|text{style}".

#include <string>
#include <vector>

#include "gant/tui/styled_text.hpp"

namespace gant::tui::md_view {

inline std::string dump_line(const StyledLine& line) {
  std::string out = "{" + debug_string(line.style) + "}:";
  for (std::size_t i = 0; i < line.spans.size(); ++i) {
    // The first span follows the colon after a space, and later ones follow a bar, so a line
    // without spans ends at the colon.
    out += i == 0 ? " " : "|";
    out += line.spans[i].content + "{" + debug_string(line.spans[i].style) + "}";
  }
  return out;
}

inline std::vector<std::string> dump_lines(const std::vector<StyledLine>& lines) {
  std::vector<std::string> out;
  for (const StyledLine& line : lines) out.push_back(dump_line(line));
  return out;
}

inline std::vector<std::string> dump(const StyledText& text) { return dump_lines(text.lines); }

}  // namespace gant::tui::md_view
