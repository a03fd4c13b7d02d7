#include "welk_core/prose/document_to_markdown.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "welk_core/prose/line_starts.hpp"
#include "welk_core/prose/markdown_syntax.hpp"

// A block's text is Markdown as the user typed it inside the block; the writer places it into
// its container. Only a line whose start would read otherwise there (open a block, end the
// paragraph, lose its white space) gets the escape of the one table of line starts; the text the
// reader takes from a page the writer wrote is then the same text.

namespace welk_core::prose {

namespace {

bool mark_on(const AttributeMap& attributes, const char* key) {
  const auto it = attributes.find(key);
  return it != attributes.end() && it->second.is_boolean() && it->second.get<bool>();
}

void append_marked(std::string& out, std::string_view insert, const AttributeMap* attributes) {
  if (attributes == nullptr || attributes->empty()) {
    out += insert;
    return;
  }
  const bool bold = mark_on(*attributes, "bold");
  const bool italic = mark_on(*attributes, "italic");
  const bool code = mark_on(*attributes, "code");
  const bool strike = mark_on(*attributes, "strike");
  if (bold) out += "**";
  if (italic) out += '*';
  if (code) out += '`';
  if (strike) out += "~~";
  out += insert;
  if (strike) out += "~~";
  if (code) out += '`';
  if (italic) out += '*';
  if (bold) out += "**";
}

void append_delta(std::string& out, const Block& block) {
  if (!block.data || !block.data->delta) return;
  for (const DeltaOp& op : *block.data->delta) {
    append_marked(out, op.insert, op.attributes ? &*op.attributes : nullptr);
  }
}

// A fence longer than any run of its character in the code, so the code cannot close it early.
// Backquotes unless the language holds one, which a backquote fence does not allow.
std::string code_fence(std::string_view code, const std::optional<std::string>& language) {
  const char mark = language && language->find('`') != std::string::npos ? '~' : '`';
  std::size_t longest = 0;
  std::size_t run = 0;
  for (const char c : code) {
    run = c == mark ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return std::string(std::max<std::size_t>(3, longest + 1), mark);
}

// The language stays on the fence's line: a line end in it is written as its reference.
void append_info_string(std::string& out, std::string_view language) {
  for (const char c : language) {
    if (c == '\n' || c == '\r') {
      out += c == '\n' ? "&#10;" : "&#13;";
    } else {
      out += c;
    }
  }
}

std::uint32_t item_number(const Block& block) {
  return block.data && block.data->order ? *block.data->order : 1U;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_prefix(std::string_view prefix) {
  while (!prefix.empty() && prefix.back() == ' ') prefix.remove_suffix(1);
  return prefix;
}

// How the lines of a block's text are placed into its container.
struct Placement {
  LinePlace first = LinePlace::BlockStart;
  std::string_view later_prefix;   // before each later line: a quote's mark, an item's indent
  bool keeps_empty_lines = false;  // an item's text parts stay apart, a paragraph's would split
};

// Appends `text` placed by `placement`. Its HTML blocks are copied as they stand; every other
// line whose start would read otherwise gets its escape, an empty line becomes a line feed
// reference before the next, white space ending the text its reference. Tells whether anything
// was escaped.
bool place_text(std::string& out, std::string_view text, const Placement& placement) {
  if (text.empty()) return false;
  bool changed = false;
  LinePlace place = placement.first;
  bool joined = false;  // the line goes on after the reference written for an empty line
  const auto new_line = [&](std::string_view line) {
    out += '\n';
    const bool stays_empty = line.empty() && placement.keeps_empty_lines;
    out += stays_empty ? trim_prefix(placement.later_prefix) : placement.later_prefix;
  };
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const bool last = end == text.size();
    std::string_view line = text.substr(at, end - at);
    if (at > 0 && !joined) new_line(line);
    if (line.empty()) {
      if (placement.keeps_empty_lines && at > 0 && !last && !joined) {
        place = LinePlace::BlockStart;
      } else {
        out += "&#10;";
        changed = true;
        joined = true;
      }
      at = end + 1;
      continue;
    }
    if (!joined && opens_html_block(line, place)) {
      const std::size_t html_end = at + html_block_end(text.substr(at), place);
      std::string_view html = text.substr(at, html_end - at);
      for (std::size_t nl; (nl = html.find('\n')) != std::string_view::npos;) {
        out += html.substr(0, nl);
        html.remove_prefix(nl + 1);
        new_line(html.substr(0, html.find('\n')));
      }
      out += html;
      place = LinePlace::BlockStart;
      at = html_end + 1;
      continue;
    }
    // White space ends no paragraph: the parser drops it at its end and before an empty line or
    // an HTML block, so there it is written as its reference, before the line's start is judged.
    bool ends_paragraph = last;
    if (!last) {
      const std::string_view next = text.substr(end + 1, text.find('\n', end + 1) - end - 1);
      ends_paragraph = next.empty() || opens_html_block(next, LinePlace::LaterLine);
    }
    std::string written(line);
    if (ends_paragraph && is_blank(written.back())) {
      const char blank = written.back();
      written.pop_back();
      written += blank == ' ' ? "&#32;" : "&#9;";
      changed = true;
    }
    if (!joined && !reads_as_itself(written, place)) {
      written = escaped_line_start(written, place);
      changed = true;
    }
    out += written;
    joined = false;
    place = LinePlace::LaterLine;
    at = end + 1;
  }
  return changed;
}

// Whether the closing run of "#" an ATX heading drops would take the end of `text`.
bool ends_like_closing_run(std::string_view text) {
  if (text.empty() || text.back() != '#') return false;
  const std::size_t other = text.find_last_not_of('#');
  return other == std::string_view::npos || is_blank(text[other]);
}

// Whether `text` has several lines, the first and last not empty: only then is it one underlined
// heading.
bool underlines_as_heading(std::string_view text) {
  return text.find('\n') != std::string_view::npos && !text.starts_with('\n') &&
         !text.ends_with('\n');
}

bool append_heading(std::string& out, int level, std::string_view text) {
  if (level <= 2 && underlines_as_heading(text)) {
    const bool changed = place_text(out, text, {});
    out += level == 1 ? "\n===\n" : "\n---\n";
    return changed;
  }
  out.append(static_cast<std::size_t>(level), '#');
  out += ' ';
  bool changed = false;
  std::string line;
  for (const char c : text) {
    if (c == '\n') {
      line += "&#10;";
      changed = true;
    } else {
      line += c;
    }
  }
  if (!line.empty() && is_blank(line.front())) {
    line = escaped_line_start(line, LinePlace::BlockStart);
    changed = true;
  }
  if (!line.empty() && is_blank(line.back())) {
    const char c = line.back();
    line.pop_back();
    line += c == ' ' ? "&#32;" : "&#9;";
    changed = true;
  }
  out += line;
  // A run of "#" ending the text would be taken for the closing one: a closing run of its own
  // goes after it.
  if (ends_like_closing_run(line)) out += " #";
  out += '\n';
  return changed;
}

// Appends the Markdown of `block` with `text` placed into it; an ordered item takes `delimiter`
// ("." or ")") after its number. Tells whether a line of the text needed an escape.
bool append_block_with_text(std::string& out, const Block& block, char delimiter,
                            std::string_view text) {
  const BlockData* data = block.data ? &*block.data : nullptr;
  bool changed = false;
  switch (block.type) {
    case BlockType::Paragraph:
      changed = place_text(out, text, {});
      out += '\n';
      break;
    case BlockType::Heading1:
    case BlockType::Heading2:
    case BlockType::Heading3:
    case BlockType::Heading4:
    case BlockType::Heading5:
    case BlockType::Heading6:
      changed = append_heading(
          out, static_cast<int>(block.type) - static_cast<int>(BlockType::Heading1) + 1, text);
      break;
    case BlockType::Quote:
      if (text.empty()) break;
      out += "> ";
      changed = place_text(out, text, {.later_prefix = "> "});
      out += '\n';
      break;
    case BlockType::Code: {
      const std::optional<std::string> language = data ? data->language : std::nullopt;
      const std::string fence = code_fence(text, language);
      out += fence;
      if (language) {
        // A language opening with the fence's character would lengthen the fence.
        if (language->starts_with(fence.front())) out += ' ';
        append_info_string(out, *language);
      }
      out += '\n';
      out += text;
      out += '\n';
      out += fence;
      out += '\n';
      break;
    }
    case BlockType::BulletList:
    case BlockType::TodoList:
    case BlockType::OrderedList: {
      std::string marker = "- ";
      if (block.type == BlockType::BulletList) {
        marker = bullet_for(std::string_view(text).substr(0, text.find('\n')));
      } else if (block.type == BlockType::OrderedList) {
        marker = std::to_string(item_number(block)) + delimiter + ' ';
      }
      out += marker;
      const std::string indent(marker.size(), ' ');
      const Placement placement{
          .first = LinePlace::ItemStart, .later_prefix = indent, .keeps_empty_lines = true};
      if (block.type != BlockType::TodoList) {
        changed = place_text(out, text, placement);
      } else {
        out += data && data->checked && *data->checked ? "[x] " : "[ ] ";
        const std::size_t start = out.size();
        changed = place_text(
            out, text,
            {.first = LinePlace::TaskItemStart, .later_prefix = indent, .keeps_empty_lines = true});
        if (changed) {
          // Raw HTML the item opens with stands below the check box, which would make its first
          // line a paragraph's (the space after the box stays, or the box is none).
          std::string below = "\n" + indent;
          if (!place_text(below, text, {.later_prefix = indent, .keeps_empty_lines = true})) {
            out.replace(start, std::string::npos, below);
            changed = false;
          }
        }
      }
      out += '\n';
      break;
    }
    case BlockType::Divider: out += "---\n"; break;
    case BlockType::Image:
      out += "![";
      out += text;
      out += "](";
      if (data && data->url) out += *data->url;
      out += ")\n";
      break;
    case BlockType::Callout:
      out += data && data->icon ? *data->icon : "💡";
      out += ' ';
      out += text;
      out += '\n';
      break;
  }
  return changed;
}

// Each character of `text` that could start inline markup, escaped.
std::string inline_markup_escaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      escaped += "&#13;";
      continue;
    }
    if (std::string_view("\\`*_[]<").find(c) != std::string_view::npos ||
        (c == '&' && starts_entity(text, i))) {
      escaped += '\\';
    }
    escaped += c;
  }
  return escaped;
}

// Text typed here never needs an escape where the writer places it: the reader took it from
// where it stood. Text that does was written elsewhere, as characters, and is shown as them.
// Tells whether the block is written with its text as it stands.
bool append_block(std::string& out, const Block& block, char delimiter) {
  std::string text = delta_to_markdown(block);
  // Other programs may end their lines with CR LF, and a quote's text with a line feed.
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
  if (block.type == BlockType::Quote && text.ends_with('\n')) text.pop_back();
  const std::size_t start = out.size();
  if (!append_block_with_text(out, block, delimiter, text)) return true;
  out.resize(start);
  append_block_with_text(out, block, delimiter, inline_markup_escaped(text));
  return false;
}

}  // namespace

std::string apply_inline_marks(std::string_view insert, const AttributeMap* attributes) {
  std::string out;
  append_marked(out, insert, attributes);
  return out;
}

std::string delta_to_markdown(const Block& block) {
  std::string out;
  append_delta(out, block);
  return out;
}

std::string characters_as_markdown(std::string_view text) {
  std::string out;
  place_text(out, inline_markup_escaped(text), {});
  return out;
}

bool written_as_it_stands(const Block& block) {
  std::string out;
  // Raw HTML running on to the end is written as its characters once a block follows.
  return append_block(out, block, '.') &&
         !(block.type == BlockType::Paragraph && opens_html_block_to_the_end(out));
}

void BlockMarkdownWriter::add(const Block& block) {
  if (open_html_paragraph_) {
    // Its HTML block would take this block and all after it.
    out_.resize(open_html_paragraph_at_);
    out_ += characters_as_markdown(delta_to_markdown(*open_html_paragraph_));
    out_ += '\n';
    open_html_paragraph_.reset();
  }
  if (previous_ && !(is_list_block_type(*previous_) && is_list_block_type(block.type)))
    out_ += '\n';
  const std::size_t start = out_.size();
  if (block.type == BlockType::OrderedList) {
    // Ordered items in a row read as one list numbered on from its first item, so an item that
    // does not go on with the numbering starts a list of its own with the other delimiter.
    const std::uint32_t number = item_number(block);
    if (previous_ != BlockType::OrderedList) {
      delimiter_ = '.';
    } else if (number != previous_number_ + 1) {
      delimiter_ = delimiter_ == '.' ? ')' : '.';
    }
    previous_number_ = number;
  }
  append_block(out_, block, delimiter_);
  if (block.type == BlockType::Paragraph &&
      opens_html_block_to_the_end(std::string_view(out_).substr(start))) {
    open_html_paragraph_ = block;
    open_html_paragraph_at_ = start;
  }
  previous_ = block.type;
  if (!block.children.empty()) add_children(block, start);
}

void BlockMarkdownWriter::add_children(const Block& parent, std::size_t parent_start) {
  if (!is_list_block_type(parent.type)) {
    for (const Block& child : parent.children) add(child);
    return;
  }
  std::string nested;
  BlockMarkdownWriter writer(nested);
  for (const Block& child : parent.children) writer.add(child);
  // Indented to the text of the item, past its marker.
  const std::string indent(out_.find(' ', parent_start) + 1 - parent_start, ' ');
  for (std::size_t at = 0; at < nested.size();) {
    const std::size_t end = std::min(nested.find('\n', at), nested.size());
    if (end > at) out_.append(indent).append(nested, at, end - at);
    out_ += '\n';
    at = end + 1;
  }
}

void blocks_to_markdown(const DocumentWrapper& wrapper, std::string& out) {
  BlockMarkdownWriter writer(out);
  for (const Block& block : wrapper.document.children) writer.add(block);
}

std::string document_to_markdown(const DocumentWrapper& wrapper) {
  std::string out;
  blocks_to_markdown(wrapper, out);
  return out;
}

}  // namespace welk_core::prose
