/*
 * Turns a code block's text into styled lines. split_code_lines cuts the text at each newline, and
 * highlight_code_lines strips each line ending and passes the lines in order to one
 * CodeHighlighter. A line that is too long, or that the colorer rejects, falls back to one
 * unstyled span. The colorer keeps grammar state from one line to the next, so lines must arrive
 * in source order. The highlighter also reuses one range buffer across calls.
 */
#include "gant/tui/md_view/code_highlighter.hpp"

namespace gant::tui::md_view {

CodeHighlighter::CodeHighlighter(std::unique_ptr<LineColorer> colorer,
                                 std::unique_lock<std::mutex> lock)
    : lock_(std::move(lock)), colorer_(std::move(colorer)) {}

CodeHighlighter::~CodeHighlighter() = default;

// Each range becomes one span holding bytes [begin, end) of the line. Its colour is unpacked from
// 0xRRGGBB by shift and uint8 truncation; for example 0x123456 gives r 0x12, g 0x34, b 0x56.
std::optional<StyledLine> CodeHighlighter::highlight_line(std::string_view line) {
  if (!colorer_->color_line(line, ranges_)) return std::nullopt;
  StyledLine out;
  out.spans.reserve(ranges_.size());
  for (const ColoredRange& range : ranges_) {
    const auto rgb = range.rgb;
    out.spans.push_back(
        {.content = std::string(line.substr(range.begin, range.end - range.begin)),
         .style = TextStyle{.fg = TermColor::rgb(static_cast<std::uint8_t>(rgb >> 16),
                                                 static_cast<std::uint8_t>(rgb >> 8),
                                                 static_cast<std::uint8_t>(rgb))}});
  }
  return out;
}

std::vector<std::string_view> split_code_lines(std::string_view code) {
  std::vector<std::string_view> lines;
  while (!code.empty()) {
    const std::size_t end = code.find('\n');
    // The newline stays in its piece, so "a\n\nb" yields "a\n", "\n" and "b". A text that ends in
    // "\n" gets no trailing empty line.
    const std::size_t take = end == std::string_view::npos ? code.size() : end + 1;
    lines.push_back(code.substr(0, take));
    code.remove_prefix(take);
  }
  return lines;
}

namespace {

std::string_view without_line_ending(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

StyledLine plain_line(std::string_view line) {
  StyledLine out;
  // An empty line gets no spans at all rather than one empty span.
  if (!line.empty()) out.spans.push_back({.content = std::string(line)});
  return out;
}

}  // namespace

std::vector<StyledLine> highlight_code_lines(std::string_view code, CodeHighlighter& highlighter) {
  std::vector<StyledLine> out;
  for (const std::string_view source : split_code_lines(code)) {
    const std::string_view line = without_line_ending(source);
    // The colorer is never called for this line, so the grammar state stays where the previous
    // line left it.
    if (line.size() > kMaxHighlightedLineBytes) {
      out.push_back(plain_line(line));
      continue;
    }
    std::optional<StyledLine> highlighted = highlighter.highlight_line(line);
    out.push_back(highlighted ? std::move(*highlighted) : plain_line(line));
  }
  return out;
}

std::vector<StyledLine> plain_code_lines(std::string_view code) {
  std::vector<StyledLine> out;
  for (const std::string_view source : split_code_lines(code))
    out.push_back(plain_line(without_line_ending(source)));
  return out;
}

}  // namespace gant::tui::md_view
