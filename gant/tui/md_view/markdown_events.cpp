#include "gant/tui/md_view/markdown_events.hpp"

#include "gant/tui/md_view/boxed_table.hpp"
#include "gant/tui/md_view/md_log.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace gant::tui::md_view {

namespace {

// What the parser may hold for a text of `size` bytes. Ordinary Markdown needs a small multiple
// of its size; a table whose rows lack most of their cells would need the product of its rows
// and columns, since the parser makes every missing cell.
std::size_t parser_budget(std::size_t size) { return (16U << 20) + 128 * size; }

// A line that opens more than kMaxNestingDepth containers ("> ", "- ", "1. ") loses the markers
// past that depth, so its content nests at that depth: the parser's work per line grows with the
// depth of nesting.
std::size_t container_marker_end(std::string_view line, std::size_t at) {
  const char c = line[at];
  const auto spaced = [&](std::size_t after) {
    return after == line.size() || line[after] == ' ' || line[after] == '\t';
  };
  if (c == '>') return at + 1;
  if ((c == '-' || c == '+' || c == '*') && spaced(at + 1)) return at + 1;
  std::size_t i = at;
  while (i < line.size() && i - at < 9 && line[i] >= '0' && line[i] <= '9') ++i;
  if (i > at && i < line.size() && (line[i] == '.' || line[i] == ')') && spaced(i + 1))
    return i + 1;
  return at;
}

// The line without its container markers past kMaxNestingDepth, or none when it has no more.
std::optional<std::string> capped_nesting(std::string_view line) {
  std::size_t at = 0;
  std::size_t kept_end = 0;
  std::size_t markers = 0;
  for (;; ++markers) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    const std::size_t end = at < line.size() ? container_marker_end(line, at) : at;
    if (end == at) break;
    at = end;
    if (markers < kMaxNestingDepth) kept_end = end;
  }
  if (markers <= kMaxNestingDepth) return std::nullopt;
  return std::string(line.substr(0, kept_end)) + " " + std::string(line.substr(at));
}

// The parser's work on a table row grows with the square of its cells, and the renderer draws
// kMaxTableColumns of them anyway. So a line keeps this many cell-separating pipes: the rest are
// escaped and stay as text of its last cell. A delimiter row ("|---|:-:|") is cut instead, to as
// many cells as a header row cut this way keeps, so that the table stays one.
constexpr std::size_t kMaxLinePipes = kMaxTableColumns + 2;

bool is_delimiter_row(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t>");
  if (start == std::string_view::npos) return false;
  const std::string_view row = line.substr(start);
  return row.find_first_not_of("-:| \t\r\n") == std::string_view::npos &&
         row.find('-') != std::string_view::npos;
}

// The line with its pipes past kMaxLinePipes escaped (or cut), or none when it has no more.
std::optional<std::string> capped_pipes(std::string_view line) {
  std::size_t pipes = 0;
  std::size_t cut = std::string_view::npos;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '|' && ++pipes > kMaxLinePipes && cut == std::string_view::npos) {
      cut = i;
    }
  }
  if (cut == std::string_view::npos) return std::nullopt;
  if (is_delimiter_row(line))
    return std::string(line.substr(0, cut)) + (line.ends_with('\n') ? "\n" : "");
  std::string out(line.substr(0, cut));
  for (std::size_t i = cut; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      out += line[i++];
    } else if (line[i] == '|') {
      out += '\\';
    }
    out += line[i];
  }
  return out;
}

// The text with every line bounded as above, or none when no line needs it.
std::optional<std::string> bounded_lines(std::string_view markdown) {
  std::optional<std::string> out;
  std::size_t start = 0;
  while (start < markdown.size()) {
    const std::size_t end = std::min(markdown.find('\n', start), markdown.size() - 1) + 1;
    const std::string_view line = markdown.substr(start, end - start);
    std::optional<std::string> bounded = capped_nesting(line);
    if (auto piped = capped_pipes(bounded ? std::string_view(*bounded) : line))
      bounded = std::move(piped);
    if (bounded && !out) out = std::string(markdown.substr(0, start));
    if (out) *out += bounded ? std::string_view(*bounded) : line;
    start = end;
  }
  return out;
}

}  // namespace

void read_markdown_events(std::string_view markdown, MarkdownEventSink& sink) {
  const std::optional<std::string> bounded = bounded_lines(markdown);
  const std::string_view text = bounded ? std::string_view(*bounded) : markdown;
  const std::string_view unread = markdown::read_markdown_events(
      text, {.tables = true, .strikethrough = true, .memory_budget = parser_budget(text.size())},
      sink);
  if (unread.empty()) return;
  md_log().warn("Markdown too large to lay out whole: the rest is shown as plain text");
  sink.on_event({.kind = MarkdownEventKind::Start, .tag = MarkdownTag::Paragraph});
  std::string_view rest = unread;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    sink.on_event({.kind = MarkdownEventKind::Text, .text = rest.substr(0, end)});
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (!rest.empty()) sink.on_event({.kind = MarkdownEventKind::SoftBreak});
  }
  sink.on_event({.kind = MarkdownEventKind::End, .tag = MarkdownTag::Paragraph});
}

}  // namespace gant::tui::md_view
