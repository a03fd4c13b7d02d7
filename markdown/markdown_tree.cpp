#include "markdown/markdown_tree.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace markdown {

namespace {

void append_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

cmark_syntax_extension* tasklist() {
  static cmark_syntax_extension* const found = [] {
    cmark_gfm_core_extensions_ensure_registered();
    return cmark_find_syntax_extension("tasklist");
  }();
  return found;
}

// The root of the tree being read on this thread, found by `blocks_only` on the first line that
// reaches it.
thread_local cmark_node* reading_root = nullptr;

// Marks paragraphs and headings as holding no inline markup, which the library would otherwise
// parse into nodes by the hundred thousand on a long line, where the reader takes only the
// blocks' places. The library gives no hook when a block opens, so the extension learns the root
// from the lines offered to it, and the blocks are marked once the last line is read.
cmark_syntax_extension* blocks_only() {
  static cmark_syntax_extension* const made = [] {
    cmark_syntax_extension* extension = cmark_syntax_extension_new("blocks-only");
    cmark_syntax_extension_set_open_block_func(
        extension,
        [](cmark_syntax_extension*, int, cmark_parser*, cmark_node* container, unsigned char*,
           int) -> cmark_node* {
          if (reading_root == nullptr) {
            while (cmark_node_parent(container) != nullptr)
              container = cmark_node_parent(container);
            reading_root = container;
          }
          return nullptr;
        });
    cmark_syntax_extension_set_contains_inlines_func(
        extension, [](cmark_syntax_extension*, cmark_node*) { return 0; });
    return extension;
  }();
  return made;
}

void mark_blocks_only(cmark_node* root) {
  cmark_iter* iter = cmark_iter_new(root);  // in the tree's arena
  for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
    cmark_node* node = cmark_iter_get_node(iter);
    const cmark_node_type type = cmark_node_get_type(node);
    if (event == CMARK_EVENT_ENTER && (type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING))
      cmark_node_set_syntax_extension(node, blocks_only());
  }
}

}  // namespace

std::optional<std::string> as_the_parser_reads(std::string_view text) {
  std::optional<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead >= 0xF8   ? 0
                         : lead >= 0xF0 ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC0 ? 2
                                        : 0;
    if (lead != 0 && lead < 0x80) length = 1;
    std::size_t have = 1;
    while (have < length && at + have < text.size() &&
           (static_cast<unsigned char>(text[at + have]) & 0xC0) == 0x80)
      ++have;
    std::uint32_t c = 0xFFFD;
    if (length > 1 && have == length) {
      std::uint32_t value = lead & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k)
        value = (value << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
      const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
      if (value >= least && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) c = value;
    }
    if (lead == '\r' && line_end_length(text, at) == 1) {
      if (!out) out.emplace(text.substr(0, at));
      *out += '\n';
    } else if (length == 1 || c != 0xFFFD) {
      if (out) out->append(text.substr(at, have));
    } else {
      if (!out) out.emplace(text.substr(0, at));
      append_utf8(*out, c);
    }
    at += have;
  }
  return out;
}

std::optional<std::size_t> LineStarts::of(std::size_t line) {
  if (line < line_) {
    line_ = 1;
    offset_ = 0;
  }
  while (line_ < line) {
    // A plain loop: find_first_of calls memchr once per byte.
    std::size_t end = offset_;
    while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') ++end;
    if (end == text_.size()) return std::nullopt;
    offset_ = end + line_end_length(text_, end);
    ++line_;
  }
  return offset_;
}

thread_local Arena* Arena::current_ = nullptr;
cmark_mem Arena::memory{Arena::calloc, Arena::realloc, Arena::free};

namespace {

// Reads `markdown` in runs of lines of about `run` bytes, handing `read` the root after each run
// once a line reached the extension, and returns the root of the finished tree. The text is read
// in the current arena, where the tree stays.
template <class Read>
cmark_node* parse(std::string_view markdown, std::size_t run, Read read) {
  cmark_parser* parser =
      cmark_parser_new_with_mem(CMARK_OPT_VALIDATE_UTF8 | CMARK_OPT_SOURCEPOS, &Arena::memory);
  cmark_parser_attach_syntax_extension(parser, tasklist());
  cmark_parser_attach_syntax_extension(parser, blocks_only());
  // A read inside `read` learns a root of its own.
  cmark_node* const outer_root = std::exchange(reading_root, nullptr);
  cmark_node* root = nullptr;
  for (std::size_t at = 0; at < markdown.size();) {
    std::size_t end = markdown.size();
    if (end - at > run) end = std::min(markdown.find('\n', at + run), markdown.size() - 1) + 1;
    cmark_parser_feed(parser, markdown.data() + at, end - at);
    at = end;
    if (root == nullptr) root = reading_root;
    if (root != nullptr) read(root);
  }
  // The last line is read now rather than by `finish`, which reads it alike: a line without its
  // end is given one.
  if (!markdown.empty() && markdown.back() != '\n' && markdown.back() != '\r')
    cmark_parser_feed(parser, "\n", 1);
  if (root == nullptr) root = reading_root;
  reading_root = outer_root;
  // Where no line reached the extension (headings, code and raw HTML alone), the headings' text
  // is parsed: a cost, never a difference.
  if (root != nullptr) mark_blocks_only(root);
  return cmark_parser_finish(parser);  // in the arena, as the parser is
}

}  // namespace

MarkdownTree::MarkdownTree(std::string_view markdown)
    : root_(parse(markdown, markdown.size(), [](cmark_node*) {})) {}

void read_blocks(std::string_view markdown, const std::function<void(cmark_node*)>& take) {
  const Arena arena;
  // Blocks before the last are closed: the parser goes on only with the last.
  const auto take_closed = [&](cmark_node* root) {
    for (cmark_node* block = cmark_node_first_child(root);
         block != nullptr && cmark_node_next(block) != nullptr;
         block = cmark_node_first_child(root)) {
      take(block);
      cmark_node_free(block);
    }
  };
  cmark_node* root = parse(markdown, std::size_t{64} << 10, take_closed);
  while (cmark_node* block = cmark_node_first_child(root)) {
    take(block);
    cmark_node_free(block);
  }
}

bool is_task_item(cmark_node* node) {
  return cmark_node_get_type(node) == CMARK_NODE_ITEM &&
         cmark_node_get_syntax_extension(node) == tasklist();
}

std::optional<std::size_t> check_box_at(cmark_node* item, std::string_view start_line) {
  const auto column = static_cast<std::size_t>(cmark_node_get_start_column(item));
  if (column == 0 || column > start_line.size()) return std::nullopt;
  std::size_t at = column - 1;
  // The library looks for the box from the start of the line: a quote's mark or a marker before
  // the item's own leaves it a plain item.
  if (start_line.substr(0, at).find_first_not_of(" \t\v\f") != std::string_view::npos)
    return std::nullopt;
  while (at < start_line.size() && start_line[at] >= '0' && start_line[at] <= '9')
    ++at;  // an ordered item's number
  if (at >= start_line.size() ||
      std::string_view("-+*.)").find(start_line[at]) == std::string_view::npos)
    return std::nullopt;
  ++at;
  while (at < start_line.size() && (start_line[at] == ' ' || start_line[at] == '\t')) ++at;
  const std::string_view box = start_line.substr(at, 4);
  if (box.size() < 4 || box[0] != '[' ||
      std::string_view(" xX").find(box[1]) == std::string_view::npos || box[2] != ']' ||
      std::string_view(" \t\v\f").find(box[3]) == std::string_view::npos)
    return std::nullopt;
  // Past five columns of white space the box is indented code.
  cmark_node* first = cmark_node_first_child(item);
  if (first != nullptr && cmark_node_get_start_line(first) == cmark_node_get_start_line(item) &&
      cmark_node_get_type(first) != CMARK_NODE_PARAGRAPH)
    return std::nullopt;
  return at;
}

bool task_checked(cmark_node* item, std::string_view start_line) {
  const std::optional<std::size_t> box = check_box_at(item, start_line);
  if (!box) return cmark_gfm_extensions_get_tasklist_item_checked(item);
  return start_line[*box + 1] != ' ';
}

}  // namespace markdown
