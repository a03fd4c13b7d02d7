#include "welk_core/prose/line_starts.hpp"

#include <algorithm>
#include <string>

#include "markdown/markdown_tree.hpp"
#include "welk_core/prose/markdown_syntax.hpp"

namespace welk_core::prose {

namespace {

// What the parser writes before the line to read it at `place`, and the column the line then
// starts at.
struct Probe {
  std::string_view before;
  int column;
};

Probe probe_for(LinePlace place) {
  switch (place) {
    case LinePlace::BlockStart: return {"", 1};
    case LinePlace::LaterLine: return {"a\n", 1};
    case LinePlace::ItemStart: return {"- ", 3};
    case LinePlace::TaskItemStart: return {"- [ ] ", 7};
  }
  return {"", 1};
}

// The first block the line makes at `place`: for an item's line, the first block in the item.
// Sets `task` to whether the item is a task item.
cmark_node* first_block(cmark_node* root, LinePlace place, bool& task) {
  cmark_node* block = cmark_node_first_child(root);
  task = false;
  if (place == LinePlace::ItemStart || place == LinePlace::TaskItemStart) {
    if (block == nullptr || cmark_node_get_type(block) != CMARK_NODE_LIST) return nullptr;
    cmark_node* item = cmark_node_first_child(block);
    task = markdown::is_task_item(item);
    return cmark_node_first_child(item);
  }
  if (place == LinePlace::LaterLine && block != nullptr &&
      cmark_node_get_type(block) == CMARK_NODE_PARAGRAPH && cmark_node_get_end_line(block) == 1) {
    return cmark_node_next(block);  // the paragraph "a" ended before the line
  }
  return block;
}

}  // namespace

namespace {

int column_past(char c, int column) { return c == '\t' ? (column / 4 + 1) * 4 : column + 1; }

}  // namespace

void advance_to(std::string_view line, std::size_t end, LinePosition& position) {
  for (; position.at < end && position.at < line.size(); ++position.at)
    position.column = column_past(line[position.at], position.column);
}

void skip_blanks(std::string_view line, LinePosition& position, int limit) {
  for (; position.at < line.size() && position.column < limit; ++position.at) {
    const char c = line[position.at];
    if (c != ' ' && c != '\t') return;
    const int next = column_past(c, position.column);
    if (next > limit) {
      position.column = limit;
      return;
    }
    position.column = next;
  }
}

std::string_view bullet_for(std::string_view line) {
  const bool dashes = !line.empty() && line.find_first_not_of("- \t") == std::string_view::npos;
  return dashes ? "+ " : "- ";
}

namespace {

// Only lines that start with white space or one of these may read as other than text. A form feed
// or vertical tab indents nothing, but an item's check box may follow it.
bool may_start_markup(char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\v' ||
         std::string_view("#>-+*=_~`<[0123456789").find(c) != std::string_view::npos;
}

}  // namespace

bool line_start_changes(std::string_view line, LinePlace place) {
  if (line.empty()) return place == LinePlace::BlockStart || place == LinePlace::LaterLine;
  if (!may_start_markup(line.front())) return false;
  if (line.front() == ' ' || line.front() == '\t') return true;
  const Probe probe = probe_for(place);
  std::string doc(place == LinePlace::ItemStart ? bullet_for(line) : probe.before);
  doc += line;
  const markdown::MarkdownTree tree(doc);
  bool task = false;
  cmark_node* block = first_block(tree.root(), place, task);
  if (task != (place == LinePlace::TaskItemStart)) return true;
  // Link reference definitions read as nothing here, and stay as typed.
  if (block == nullptr) return place == LinePlace::LaterLine;
  if (cmark_node_get_type(block) != CMARK_NODE_PARAGRAPH) return true;
  const int line_number = place == LinePlace::LaterLine ? 2 : 1;
  if (place == LinePlace::LaterLine) {
    return cmark_node_get_start_line(block) != 1 || cmark_node_get_end_line(block) != 2;
  }
  return cmark_node_get_start_line(block) != line_number ||
         cmark_node_get_start_column(block) != probe.column;
}

std::string escaped_line_start(std::string_view line, LinePlace place) {
  if (line.empty()) return "&#10;";
  if (line.front() == ' ') return "&#32;" + std::string(line.substr(1));
  if (line.front() == '\t') return "&#9;" + std::string(line.substr(1));
  if (place == LinePlace::LaterLine) return "    " + std::string(line);
  if (line.front() == '\f' || line.front() == '\v') {
    const std::size_t box = std::min(line.find_first_not_of(" \t\v\f"), line.size());
    return std::string(line.substr(0, box)) + '\\' + std::string(line.substr(box));
  }
  std::size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  if (digits > 0 && digits < line.size() && (line[digits] == '.' || line[digits] == ')')) {
    return std::string(line.substr(0, digits)) + '\\' + std::string(line.substr(digits));
  }
  if (digits == 0 && is_ascii_punctuation(line.front())) return '\\' + std::string(line);
  return std::string(line);
}

std::string line_as_kept(std::string_view line, LinePlace place) {
  if (line.empty() || !line_start_changes(line, place)) return std::string(line);
  return escaped_line_start(line, place);
}

bool reads_as_itself(std::string_view line, LinePlace place) {
  if (line.empty()) return false;
  if (line.front() != ' ' && line.front() != '\t') return !line_start_changes(line, place);
  // Only the indent that the table gives a later line stands, before a line that needs it.
  if (place != LinePlace::LaterLine || !line.starts_with("    ") || line.size() == 4) return false;
  const std::string_view rest = line.substr(4);
  return rest.front() != ' ' && rest.front() != '\t' && line_start_changes(rest, place);
}

bool opens_html_block(std::string_view line, LinePlace place) {
  const std::size_t indent = std::min(line.find_first_not_of(" \t"), line.size());
  if (indent >= line.size() || line[indent] != '<') return false;
  const Probe probe = probe_for(place);
  std::string doc(probe.before);
  doc += line.substr(0, line.find('\n'));
  const markdown::MarkdownTree tree(doc);
  bool task = false;
  cmark_node* block = first_block(tree.root(), place, task);
  return block != nullptr && cmark_node_get_type(block) == CMARK_NODE_HTML_BLOCK;
}

std::size_t html_block_end(std::string_view text) {
  const HtmlBlockEnd end = html_block_end_of(text.substr(0, text.find('\n')));
  for (std::size_t at = 0;;) {
    const std::size_t line_end = std::min(text.find('\n', at), text.size());
    if (line_end == text.size()) return line_end;
    const std::size_t next = line_end + 1;
    if (closes_html_block(end, text.substr(at, line_end - at))) return line_end;
    // A line of white space alone is blank to the parser, the line's end with it.
    const std::size_t next_end = std::min(text.find('\n', next), text.size());
    if (end == HtmlBlockEnd::BlankLine &&
        text.substr(next, next_end - next).find_first_not_of(" \t\r") == std::string_view::npos)
      return line_end;
    at = next;
  }
}

}  // namespace welk_core::prose
