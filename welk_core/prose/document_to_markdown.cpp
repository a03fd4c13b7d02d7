#include "welk_core/prose/document_to_markdown.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "markdown/markdown_tree.hpp"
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

// The number of an ordered item as its marker holds it: nine digits at most, as the parser reads
// a marker, so that a larger number does not join the item to the one before.
std::uint32_t item_number(const Block& block) {
  return std::min(block.data && block.data->order ? *block.data->order : 1U, 999'999'999U);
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

// Places the lines of `text` into their container: appended to `out`, or, without `out`, only
// judged. Its HTML blocks are copied as they stand; every other line whose start would read
// otherwise gets its escape, an empty line becomes a line feed reference before the next, white
// space ending the text its reference. Tells whether the text stands as it is, nothing escaped;
// judging stops at the first escape.
bool place_text(std::string* out, std::string_view text, const Placement& placement) {
  const auto put = [&](std::string_view part) {
    if (out != nullptr) *out += part;
  };
  if (text.empty()) return true;
  bool as_it_stands = true;
  LinePlace place = placement.first;
  bool joined = false;  // the line goes on after the reference written for an empty line
  const auto new_line = [&](std::string_view line) {
    put("\n");
    const bool stays_empty = line.empty() && placement.keeps_empty_lines;
    put(stays_empty ? trim_prefix(placement.later_prefix) : placement.later_prefix);
  };
  // Whether the line at `at` opens an HTML block as a later line, asked once for two questions.
  std::size_t html_asked_at = std::string_view::npos;
  bool html_answer = false;
  const auto later_line_opens_html = [&](std::size_t at, std::string_view line) {
    if (at != html_asked_at) {
      html_asked_at = at;
      html_answer = opens_html_block(line, LinePlace::LaterLine);
    }
    return html_answer;
  };
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const bool last = end == text.size();
    const std::string_view line = text.substr(at, end - at);
    if (at > 0 && !joined) new_line(line);
    if (line.empty()) {
      if (placement.keeps_empty_lines && at > 0 && !last && !joined) {
        place = LinePlace::BlockStart;
      } else {
        as_it_stands = false;
        if (out == nullptr) return false;
        put("&#10;");
        joined = true;
      }
      at = end + 1;
      continue;
    }
    const bool opens_html =
        !joined && (place == LinePlace::LaterLine ? later_line_opens_html(at, line)
                                                  : opens_html_block(line, place));
    if (opens_html) {
      const std::size_t html_end = at + html_block_end(text.substr(at));
      std::string_view html = text.substr(at, html_end - at);
      for (std::size_t nl; (nl = html.find('\n')) != std::string_view::npos;) {
        put(html.substr(0, nl));
        html.remove_prefix(nl + 1);
        new_line(html.substr(0, html.find('\n')));
      }
      put(html);
      place = LinePlace::BlockStart;
      at = html_end + 1;
      continue;
    }
    // White space ends no paragraph: the parser drops it at its end and before an empty line or
    // an HTML block, so there it is written as its reference, before the line's start is judged.
    bool ends_paragraph = last;
    if (!last) {
      const std::size_t next_end = std::min(text.find('\n', end + 1), text.size());
      const std::string_view next = text.substr(end + 1, next_end - end - 1);
      ends_paragraph = next.empty() || later_line_opens_html(end + 1, next);
    }
    const bool blank_end = ends_paragraph && is_blank(line.back());
    std::string with_reference;
    if (blank_end) {
      with_reference = line.substr(0, line.size() - 1);
      with_reference += line.back() == ' ' ? "&#32;" : "&#9;";
    }
    const std::string_view written = blank_end ? std::string_view(with_reference) : line;
    const bool escaped = !joined && !reads_as_itself(written, place);
    if (blank_end || escaped) {
      as_it_stands = false;
      if (out == nullptr) return false;
    }
    if (escaped) {
      put(escaped_line_start(written, place));
    } else {
      put(written);
    }
    joined = false;
    place = LinePlace::LaterLine;
    at = end + 1;
  }
  return as_it_stands;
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

// Whether an ATX heading holds `text` as it stands: on one line, without white space at its ends,
// which the heading drops.
bool heading_line_as_it_stands(std::string_view text) {
  return text.find('\n') == std::string_view::npos &&
         (text.empty() || (!is_blank(text.front()) && !is_blank(text.back())));
}

void append_heading_line(std::string& out, int level, std::string_view text) {
  out.append(static_cast<std::size_t>(level), '#');
  out += ' ';
  std::string line;
  for (const char c : text) {
    if (c == '\n') {
      line += "&#10;";
    } else {
      line += c;
    }
  }
  if (!line.empty() && is_blank(line.front()))
    line = escaped_line_start(line, LinePlace::BlockStart);
  if (!line.empty() && is_blank(line.back())) {
    const char c = line.back();
    line.pop_back();
    line += c == ' ' ? "&#32;" : "&#9;";
  }
  out += line;
  // A run of "#" ending the text would be taken for the closing one: a closing run of its own
  // goes after it.
  if (ends_like_closing_run(line)) out += " #";
  out += '\n';
}

int heading_level(BlockType type) {
  return static_cast<int>(type) - static_cast<int>(BlockType::Heading1) + 1;
}

// What a block whose lines place_text places writes around its text, and how.
struct Frame {
  std::string before;
  Placement placement;
  std::string_view after = "\n";
};

// The frames a block's text may stand in, the first that holds it as it stands taken: a task
// item's text goes below its check box where beside it, it would not (raw HTML it opens with would
// make its first line a paragraph's). None for the kinds whose text is not placed by lines.
std::vector<Frame> frames_of(const Block& block, std::string_view text, char delimiter) {
  switch (block.type) {
    case BlockType::Paragraph: return {Frame{}};
    case BlockType::Heading1:
    case BlockType::Heading2:
      if (!underlines_as_heading(text)) return {};
      return {Frame{.before = "",
                    .placement = {},
                    .after = block.type == BlockType::Heading1 ? "\n===\n" : "\n---\n"}};
    case BlockType::Quote:
      if (text.empty()) return {};
      return {Frame{.before = "> ", .placement = {.later_prefix = "> "}}};
    case BlockType::BulletList:
    case BlockType::OrderedList: {
      std::string marker = block.type == BlockType::BulletList
                               ? std::string(bullet_for(text.substr(0, text.find('\n'))))
                               : std::to_string(item_number(block)) + delimiter + ' ';
      const std::size_t width = marker.size();
      return {Frame{.before = std::move(marker),
                    .placement = {.first = LinePlace::ItemStart,
                                  .later_prefix = std::string_view("      ").substr(0, width),
                                  .keeps_empty_lines = true}}};
    }
    case BlockType::TodoList: {
      const bool checked = block.data && block.data->checked && *block.data->checked;
      const std::string box = checked ? "- [x] " : "- [ ] ";
      return {Frame{.before = box,
                    .placement = {.first = LinePlace::TaskItemStart,
                                  .later_prefix = "  ",
                                  .keeps_empty_lines = true}},
              Frame{.before = box + "\n  ",
                    .placement = {.later_prefix = "  ", .keeps_empty_lines = true}}};
    }
    default: return {};
  }
}

// Takes a block's text as the writer does: its lines end where the parser would end them, which
// other programs may do with CR LF or a CR alone, and are written with a line feed; a quote's
// text may end with one. Tells whether that changed it.
bool take_as_written(std::string& text, BlockType type) {
  const std::size_t size = text.size();
  bool changed = false;
  std::size_t kept = 0;
  for (std::size_t at = 0; at < size;) {
    const std::size_t line_end = markdown::line_end_length(text, at);
    if (line_end == 0) {
      text[kept++] = text[at++];
      continue;
    }
    changed = changed || text[at] == '\r';
    text[kept++] = '\n';
    at += line_end;
  }
  text.resize(kept);
  if (type == BlockType::Quote && text.ends_with('\n')) text.pop_back();
  return changed || text.size() != size;
}

std::string block_text(const Block& block) {
  std::string text = delta_to_markdown(block);
  take_as_written(text, block.type);
  return text;
}

// The frame that holds a block's text as it stands, none when no frame does.
const Frame* frame_as_it_stands(const std::vector<Frame>& frames, std::string_view text) {
  for (const Frame& frame : frames) {
    if (place_text(nullptr, text, frame.placement)) return &frame;
  }
  return nullptr;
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

bool is_heading(BlockType type) {
  return type >= BlockType::Heading1 && type <= BlockType::Heading6;
}

// Whether the block's text is written as it stands. Text typed here never needs an escape where
// the writer places it: the reader took it from where it stood. Text that does was written
// elsewhere, as characters, and is shown as them.
bool text_as_it_stands(const Block& block, std::string_view text, char delimiter) {
  const std::vector<Frame> frames = frames_of(block, text, delimiter);
  if (!frames.empty()) return frame_as_it_stands(frames, text) != nullptr;
  return !is_heading(block.type) || heading_line_as_it_stands(text);
}

// Appends the Markdown of `block` with its text `text`, as it stands where a frame holds it so,
// as its characters otherwise; an ordered item takes `delimiter` ("." or ")") after its number.
void append_block(std::string& out, const Block& block, std::string_view text, char delimiter) {
  const BlockData* data = block.data ? &*block.data : nullptr;
  const std::vector<Frame> frames = frames_of(block, text, delimiter);
  if (!frames.empty()) {
    if (const Frame* frame = frame_as_it_stands(frames, text)) {
      out += frame->before;
      place_text(&out, text, frame->placement);
      out += frame->after;
    } else {
      out += frames.front().before;
      place_text(&out, inline_markup_escaped(text), frames.front().placement);
      out += frames.front().after;
    }
    return;
  }
  switch (block.type) {
    case BlockType::Heading1:
    case BlockType::Heading2:
    case BlockType::Heading3:
    case BlockType::Heading4:
    case BlockType::Heading5:
    case BlockType::Heading6:
      append_heading_line(
          out, heading_level(block.type),
          heading_line_as_it_stands(text) ? std::string(text) : inline_markup_escaped(text));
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
    default: break;  // an empty quote writes nothing
  }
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
  place_text(&out, inline_markup_escaped(text), {});
  return out;
}

bool written_as_it_stands(const Block& block) {
  std::string text = delta_to_markdown(block);
  if (take_as_written(text, block.type)) return false;
  // Raw HTML running on to the end is written as its characters once a block follows.
  return text_as_it_stands(block, text, '.') &&
         !(block.type == BlockType::Paragraph && opens_html_block_to_the_end(text));
}

void BlockMarkdownWriter::add(const Block& block) {
  if (held_paragraph_) {
    // Its HTML block would take this block and all after it.
    out_ += characters_as_markdown(*held_paragraph_);
    out_ += '\n';
    held_paragraph_.reset();
  }
  if (previous_ && !(is_list_block_type(*previous_) && is_list_block_type(block.type)))
    out_ += '\n';
  const std::size_t start = out_.size();
  if (block.type == BlockType::OrderedList) {
    // Ordered items in a row read as one list numbered on from its first item, so an item that
    // does not go on with the numbering starts a list of its own with the other delimiter.
    const std::uint32_t number = item_number(block);
    if (previous_shown_ != BlockType::OrderedList) {
      delimiter_ = '.';
    } else if (number != previous_number_ + 1) {
      delimiter_ = delimiter_ == '.' ? ')' : '.';
    }
    previous_number_ = number;
  }
  previous_ = block.type;
  std::string text = block_text(block);
  if (block.type == BlockType::Paragraph && opens_html_block_to_the_end(text) &&
      place_text(nullptr, text, {})) {
    // Held until it is known whether a block follows.
    held_paragraph_ = std::move(text);
    previous_shown_ = block.type;
  } else {
    append_block(out_, block, text, delimiter_);
    // A block that shows nothing (an empty paragraph or quote) ends no list: the items around it
    // are one list, numbered on from the item before it.
    if (out_.find_first_not_of('\n', start) != std::string::npos) previous_shown_ = block.type;
  }
  if (!block.children.empty()) add_children(block, start);
}

void BlockMarkdownWriter::finish() {
  if (!held_paragraph_) return;
  out_ += *held_paragraph_;
  out_ += '\n';
  held_paragraph_.reset();
}

void BlockMarkdownWriter::add_children(const Block& parent, std::size_t parent_start) {
  if (!is_list_block_type(parent.type)) {
    for (const Block& child : parent.children) add(child);
    return;
  }
  std::string nested;
  BlockMarkdownWriter writer(nested);
  for (const Block& child : parent.children) writer.add(child);
  writer.finish();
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
  writer.finish();
}

std::string document_to_markdown(const DocumentWrapper& wrapper) {
  std::string out;
  blocks_to_markdown(wrapper, out);
  return out;
}

}  // namespace welk_core::prose
