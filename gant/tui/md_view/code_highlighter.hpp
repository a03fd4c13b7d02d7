#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "gant/tui/md_view/highlighting_library.hpp"
#include "gant/tui/styled_line.hpp"

namespace gant::tui::md_view {

// Highlights the lines of one code block in order, carrying the grammar's state from line to line.
class CodeHighlighter {
 public:
  // Holds `lock` for its whole life: the highlighting library loads grammars lazily, unguarded.
  CodeHighlighter(std::unique_ptr<LineColorer> colorer, std::unique_lock<std::mutex> lock);
  ~CodeHighlighter();
  CodeHighlighter(const CodeHighlighter&) = delete;
  CodeHighlighter& operator=(const CodeHighlighter&) = delete;

  // One source line (without its line ending) as spans with 24-bit foreground colours, or nothing
  // when the line cannot be highlighted (it is not UTF-8).
  std::optional<StyledLine> highlight_line(std::string_view line);

 private:
  std::unique_lock<std::mutex> lock_;  // released after the colorer is gone
  std::unique_ptr<LineColorer> colorer_;
  std::vector<ColoredRange> ranges_;
};

// The lines of a code text: one per "\n"-ended piece, plus the rest when it has no line ending.
std::vector<std::string_view> split_code_lines(std::string_view code);

// Longer lines are drawn plain: the highlighting library's time grows with the square of a line.
inline constexpr std::size_t kMaxHighlightedLineBytes = 4096;

// One highlighted line per source line; a line the highlighter fails on, or one longer than
// kMaxHighlightedLineBytes, comes out plain.
std::vector<StyledLine> highlight_code_lines(std::string_view code, CodeHighlighter& highlighter);

// One unstyled line per source line, for code without a grammar.
std::vector<StyledLine> plain_code_lines(std::string_view code);

}  // namespace gant::tui::md_view
