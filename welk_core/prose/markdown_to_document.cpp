#include "welk_core/prose/markdown_to_document.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "markdown/markdown_tree.hpp"
#include "welk_core/prose/document_to_markdown.hpp"
#include "welk_core/prose/line_starts.hpp"
#include "welk_core/prose/markdown_syntax.hpp"

namespace welk_core::prose {

namespace {

std::string_view view(const char* s) { return s ? std::string_view(s) : std::string_view(); }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_end(std::string_view s) {
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view trim_start(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  return s;
}

Block text_block(BlockType type, std::string text) {
  BlockData data;
  data.delta = std::vector{DeltaOp{std::move(text), std::nullopt}};
  return Block{type, std::move(data)};
}

// Builds the flat page from the parser's tree: each leaf block's text is cut from the source
// lines the parser places it on, less the marks of the quotes around it and the white space that
// opens its lines, which the block's paragraph does not keep.
class Reader {
 public:
  Reader(std::string_view source, BlockSink& sink) : source_(source), sink_(sink) {
    line_starts_.push_back(0);
    for (std::size_t at = 0; at < source_.size(); ++at) {
      if (source_[at] == '\n') line_starts_.push_back(at + 1);
    }
  }

  // Walks a block of the document without recursion: quotes and lists nest as deep as the text
  // does.
  void read(cmark_node* top) {
    cmark_iter* iter = cmark_iter_new(top);  // in the tree's arena
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
      cmark_node* node = cmark_iter_get_node(iter);
      const bool enter = event == CMARK_EVENT_ENTER;
      const bool taken = enter && taken_by_item(node);
      switch (cmark_node_get_type(node)) {
        case CMARK_NODE_BLOCK_QUOTE:
          // As the page has no nesting, a quote's paragraphs are quote blocks until any quote
          // closes.
          in_quote_ = enter;
          if (enter) {
            containers_.push_back({.quote = true});
          } else {
            containers_.pop_back();
          }
          break;
        case CMARK_NODE_LIST:
          if (enter) {
            const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            lists_.push_back({ordered, static_cast<std::uint32_t>(
                                           ordered ? cmark_node_get_list_start(node) : 1)});
          } else {
            lists_.pop_back();
          }
          break;
        case CMARK_NODE_ITEM:
          if (enter) {
            open_item(node);
          } else {
            close_item();
          }
          break;
        default:
          if (enter && !taken) block(node);
          // Inline content is the source's, and a leaf's text is taken whole.
          if (enter) cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
          break;
      }
    }
    cmark_iter_free(iter);
  }

  // Once the last block was read: what follows it.
  void finish() {
    definitions_before(static_cast<int>(line_starts_.size()) + 1);
    if (pending_) sink_.add(std::move(*pending_));
  }

 private:
  // Line `n` (from 1) without its line ending.
  std::string_view line(int n) const {
    const auto index = static_cast<std::size_t>(n - 1);
    if (n < 1 || index >= line_starts_.size()) return {};
    const std::size_t start = line_starts_[index];
    std::size_t end =
        index + 1 < line_starts_.size() ? line_starts_[index + 1] - 1 : source_.size();
    if (end > start && source_[end - 1] == '\r') --end;
    return source_.substr(start, end - start);
  }

  // The visual column where an item's content starts: after its marker and the white space
  // after it, or one column after the marker where that white space is five columns or more or
  // nothing follows.
  int content_column(cmark_node* item) const {
    const std::string_view head = line(cmark_node_get_start_line(item));
    LinePosition position;
    advance_to(head, static_cast<std::size_t>(cmark_node_get_start_column(item) - 1), position);
    // The bullet, or the number and its "." or ")".
    advance_to(head, std::min(head.find_first_not_of("0123456789", position.at), head.size()) + 1,
               position);
    const int marker_end = position.column;
    skip_blanks(head, position);
    if (position.at >= head.size() || position.column - marker_end >= 5) return marker_end + 1;
    return position.column;
  }

  // A later line of a paragraph without what its containers own (the quotes' marks, the items'
  // indent) and the white space before its text. `lazy` tells whether a container's part was
  // missing.
  std::string_view later_line(int n, bool* lazy = nullptr) const {
    const std::string_view text = line(n);
    LinePosition position;
    bool missing = false;
    for (const Container& container : containers_) {
      LinePosition reached = position;
      if (container.quote) {
        skip_blanks(text, reached);
        if (reached.column - position.column > 3 || reached.at >= text.size() ||
            text[reached.at] != '>') {
          missing = true;
          break;
        }
        position = {.at = reached.at + 1, .column = reached.column + 1};
        // The space after the mark is the quote's; a tab gives one column of itself.
        skip_blanks(text, position, position.column + 1);
        continue;
      }
      skip_blanks(text, reached, container.column);
      if (reached.column < container.column) {
        missing = true;
        break;
      }
      position = reached;
    }
    if (lazy != nullptr) *lazy = missing;
    return trim_start(text.substr(std::min(position.at, text.size())));
  }

  // The text of a paragraph, or of a heading's lines, from line `first` (whose text starts at
  // byte column `column`, at `place` once written) through line `last`. A line that would read
  // otherwise at its place once out of its containers gets the escape of the table.
  std::string lines_text(int first, int column, int last,
                         LinePlace place = LinePlace::BlockStart) const {
    std::string_view head = line(first);
    head.remove_prefix(std::min(head.size(), static_cast<std::size_t>(column - 1)));
    if (last == first) head = trim_end(head);
    std::string text = line_as_kept(head, place);
    for (int n = first + 1; n <= last; ++n) {
      std::string_view rest = later_line(n);
      if (n == last) rest = trim_end(rest);
      (text += '\n') += line_as_kept(rest, LinePlace::LaterLine);
    }
    return text;
  }

  // The byte column where the text of a paragraph or heading starts on its first line. The
  // library's task extension takes a line of an item for a check box line where a form feed or
  // vertical tab stands before the box, or where a marker it does not read as one opens a later
  // line, and cuts three bytes from the line's text wherever the box is: in such an item, the text
  // of a block is found on its line.
  int start_column(cmark_node* node) const {
    cmark_node* item = cmark_node_parent(node);
    if (!markdown::is_task_item(item)) return cmark_node_get_start_column(node);
    const int n = cmark_node_get_start_line(node);
    const std::string_view text = line(n);
    if (n != cmark_node_get_start_line(item)) {
      return static_cast<int>(later_line(n).data() - text.data()) + 1;
    }
    std::size_t at = static_cast<std::size_t>(cmark_node_get_start_column(item) - 1);
    at = std::min(text.find_first_not_of("0123456789", at), text.size()) + 1;  // the marker
    if (const std::optional<std::size_t> box = markdown::check_box_at(item, text)) at = *box + 3;
    return static_cast<int>(std::min(text.find_first_not_of(" \t", at), text.size())) + 1;
  }

  std::string paragraph_text(cmark_node* node, LinePlace place = LinePlace::BlockStart) const {
    return lines_text(cmark_node_get_start_line(node), start_column(node),
                      cmark_node_get_end_line(node), place);
  }

  // Raw HTML as typed; white space before its first line is left out where it opens a block
  // (it would join the block to an item before it), kept after an item's first text.
  static std::string html_text(cmark_node* node, bool opens_block = true) {
    // Raw HTML that runs on to its end marker holds the empty lines before its container closes.
    std::string_view literal = view(cmark_node_get_literal(node));
    while (literal.ends_with('\n')) literal.remove_suffix(1);
    return std::string(opens_block ? trim_start(literal) : literal);
  }

  // `text`, standing at `column`, with the white space that opens it as spaces: a tab's width
  // depends on where it is written, and the width tells whether raw HTML opens a block.
  static std::string indented_as_spaces(std::string_view text, int column) {
    LinePosition position{.at = 0, .column = column};
    skip_blanks(text, position);
    return std::string(static_cast<std::size_t>(position.column - column), ' ') +
           std::string(text.substr(position.at));
  }

  static bool is_underline(std::string_view rest) {
    if (rest.empty() || (rest.front() != '=' && rest.front() != '-')) return false;
    const std::string_view marks = trim_end(rest);
    return marks.find_first_not_of(rest.front()) == std::string_view::npos;
  }

  std::string heading_text(cmark_node* node) {
    const int first = cmark_node_get_start_line(node);
    const int column = start_column(node);
    std::string_view head = line(first);
    head.remove_prefix(std::min(head.size(), static_cast<std::size_t>(column - 1)));
    const std::size_t hashes = std::min(head.find_first_not_of('#'), head.size());
    if (hashes >= 1 && hashes <= 6 && (hashes == head.size() || is_blank(head[hashes]))) {
      take_lines(first, first);
      // The closing run of "#" goes, when white space stands before it or it is all there is.
      std::string_view text = trim_end(trim_start(head.substr(hashes)));
      const std::size_t run = text.size() - std::min(text.find_last_not_of('#') + 1, text.size());
      if (run == text.size() || (run > 0 && is_blank(text[text.size() - run - 1]))) {
        text = trim_end(text.substr(0, text.size() - run));
      }
      return std::string(text);
    }
    // An underlined heading: the parser ends it on its underline, or on the line after when
    // that line closed it.
    const int end = cmark_node_get_end_line(node);
    int underline = end;
    if (end - 1 > first) {
      bool lazy = false;
      const std::string_view before = later_line(end - 1, &lazy);
      if (!lazy && is_underline(before)) underline = end - 1;
    }
    take_lines(first, underline);
    return lines_text(first, column, underline - 1);
  }

  // The language as typed after the fence, none where nothing follows it.
  std::optional<std::string> fence_info(cmark_node* node) const {
    int length = 0;
    int offset = 0;
    char fence = 0;
    if (cmark_node_get_fenced(node, &length, &offset, &fence) == 0) return std::nullopt;
    std::string_view head = line(cmark_node_get_start_line(node));
    head.remove_prefix(
        std::min(head.size(), static_cast<std::size_t>(cmark_node_get_start_column(node) - 1)));
    head = trim_start(head);
    head.remove_prefix(std::min(head.find_first_not_of(fence), head.size()));
    const std::string_view info = trim_end(trim_start(head));
    if (info.empty()) return std::nullopt;
    return std::string(info);
  }

  BlockType text_type() const { return in_quote_ ? BlockType::Quote : BlockType::Paragraph; }

  void block(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_PARAGRAPH:
        take_lines(node);
        add_text(text_type(), paragraph_text(node));
        break;
      case CMARK_NODE_HTML_BLOCK: {
        take_lines(node);
        std::string text = html_text(node);
        const bool runs_on =
            text_type() == BlockType::Paragraph && opens_html_block_to_the_end(text);
        add_text(text_type(), std::move(text), runs_on);
        break;
      }
      case CMARK_NODE_HEADING:
        add_text(heading_block_type(cmark_node_get_heading_level(node)), heading_text(node));
        break;
      case CMARK_NODE_CODE_BLOCK: {
        take_lines(node);
        std::string_view code = view(cmark_node_get_literal(node));
        if (code.ends_with('\n')) code.remove_suffix(1);
        Block block = text_block(BlockType::Code, std::string(code));
        block.data->language = fence_info(node);
        add(std::move(block));
        break;
      }
      case CMARK_NODE_THEMATIC_BREAK:
        take_lines(node);
        add(Block{BlockType::Divider, std::nullopt});
        break;
      default: break;
    }
  }

  // An item's text is its leading paragraphs and HTML blocks, with the empty lines between them;
  // its item block comes before the blocks nested after them, or after all of them when the item
  // opens with one.
  void open_item(cmark_node* item) {
    // Definitions typed before the item come before it, whether or not it has text to take them.
    definitions_before(cmark_node_get_start_line(item));
    const bool ordered = !lists_.empty() && lists_.back().ordered;
    const std::uint32_t number = lists_.empty() ? 1 : lists_.back().number;
    const std::string_view head = line(cmark_node_get_start_line(item));
    const std::optional<std::size_t> box =
        markdown::is_task_item(item) ? markdown::check_box_at(item, head) : std::nullopt;
    const bool task = box.has_value();
    const bool checked = task && markdown::task_checked(item, head);
    const LinePlace first_place = task ? LinePlace::TaskItemStart : LinePlace::ItemStart;
    std::string text;
    containers_.push_back({.quote = false, .column = content_column(item)});
    cmark_node* child = cmark_node_first_child(item);
    int last_line = 0;
    bool has_text = false;
    for (; child != nullptr; child = cmark_node_next(child)) {
      const cmark_node_type type = cmark_node_get_type(child);
      if (type != CMARK_NODE_PARAGRAPH && type != CMARK_NODE_HTML_BLOCK) break;
      const int start = cmark_node_get_start_line(child);
      if (has_text) {
        // Empty lines, and link reference definitions, which the parser keeps no block of.
        for (int n = last_line + 1; n < start; ++n) {
          (text += '\n') += line_as_kept(trim_end(later_line(n)), LinePlace::BlockStart);
        }
        text += '\n';
        covered_ = std::max(covered_, start - 1);
      }
      take_lines(child);
      text += type == CMARK_NODE_PARAGRAPH
                  ? paragraph_text(child, !has_text ? first_place : LinePlace::BlockStart)
                  : (has_text ? indented_as_spaces(html_text(child, false), content_column(item))
                              : html_text(child));
      last_line = covered_;
      has_text = true;
    }
    // A task item without text of its own cannot be written as one: its check box is its text.
    const bool task_with_text = task && has_text;
    if (task && !has_text) text = checked ? "[x]" : "[ ]";
    Block block = text_block(BlockType::BulletList, std::move(text));
    if (task_with_text) {
      block.type = BlockType::TodoList;
      block.data->checked = checked;
    } else if (ordered) {
      block.type = BlockType::OrderedList;
      block.data->order = number;
    }
    if (has_text) add(Block(block));
    items_.push_back({.item = item,
                      .first_nested = child,
                      .without_text = has_text ? std::nullopt : std::optional(std::move(block))});
  }

  // Whether the block is one of the leading ones its item took for its text.
  bool taken_by_item(cmark_node* node) {
    if (items_.empty() || cmark_node_parent(node) != items_.back().item) return false;
    Item& item = items_.back();
    if (node == item.first_nested) item.past_text = true;
    return !item.past_text;
  }

  void close_item() {
    containers_.pop_back();
    if (items_.back().without_text) add(std::move(*items_.back().without_text));
    items_.pop_back();
    // No marker holds a number past nine digits.
    if (!lists_.empty() && lists_.back().ordered && lists_.back().number < 999'999'999)
      ++lists_.back().number;
  }

  // The source lines from `first` on are the next block's, through `last`; the lines before them
  // that no block took held link reference definitions, which are kept as paragraphs of their
  // own, as typed.
  void take_lines(int first, int last) {
    definitions_before(first);
    covered_ = std::max(covered_, last);
  }
  void take_lines(cmark_node* node) {
    const int first = cmark_node_get_start_line(node);
    int last = cmark_node_get_end_line(node);
    if (cmark_node_get_type(node) == CMARK_NODE_HTML_BLOCK) {
      // The parser's end line of raw HTML is no guide: its literal holds each of its lines.
      const std::string_view literal = view(cmark_node_get_literal(node));
      last = first + static_cast<int>(std::count(literal.begin(), literal.end(), '\n')) - 1;
    }
    take_lines(first, std::max(first, last));
  }

  // A definition's line without the marks of the quotes and items it stands in.
  static std::string_view without_container_marks(std::string_view text) {
    for (;;) {
      text = trim_start(text);
      if (text.starts_with('>')) {
        text.remove_prefix(1);
        continue;
      }
      std::size_t marker = std::min(text.find_first_not_of("0123456789"), text.size());
      if (marker > 9) return text;
      if (marker > 0 && marker < text.size() && (text[marker] == '.' || text[marker] == ')')) {
        ++marker;
      } else if (marker == 0 && !text.empty() &&
                 (text[0] == '-' || text[0] == '+' || text[0] == '*')) {
        marker = 1;
      } else {
        return text;
      }
      if (marker < text.size() && !is_blank(text[marker])) return text;
      text.remove_prefix(marker);
    }
  }

  static bool is_check_box(std::string_view text) {
    return text == "[ ]" || text == "[x]" || text == "[X]";
  }

  void definitions_before(int line_number) {
    std::string text;
    const auto flush = [&] {
      // A paragraph, wherever it stood: no block around it would keep it.
      if (!text.empty()) add_text(BlockType::Paragraph, std::exchange(text, {}));
    };
    for (int n = covered_ + 1; n < line_number; ++n) {
      const std::string_view rest = trim_end(without_container_marks(line(n)));
      if (rest.empty()) {
        flush();
      } else if (!text.empty()) {
        (text += '\n') += line_as_kept(rest, LinePlace::LaterLine);
      } else if (rest.starts_with('[') && !is_check_box(rest)) {
        text = line_as_kept(rest, LinePlace::BlockStart);
      }
    }
    flush();
    covered_ = std::max(covered_, line_number - 1);
  }

  void add_text(BlockType type, std::string text, bool runs_on = false) {
    if (text.empty()) return;
    add(text_block(type, std::move(text)), runs_on);
  }

  // A paragraph of raw HTML that runs on to its end marker, which its container closed before,
  // would take the blocks after it: once one follows, its text is stored as its characters.
  void add(Block block, bool runs_on = false) {
    if (pending_) {
      if (pending_runs_on_) {
        std::string& text = pending_->data->delta->front().insert;
        text = characters_as_markdown(text);
      }
      sink_.add(std::move(*pending_));
    }
    pending_ = std::move(block);
    pending_runs_on_ = runs_on;
  }

  std::string_view source_;
  BlockSink& sink_;
  std::vector<std::size_t> line_starts_;
  std::optional<Block> pending_;
  bool pending_runs_on_ = false;
  bool in_quote_ = false;
  int covered_ = 0;  // the last source line a block was read from
  struct Container {
    bool quote = false;
    int column = 0;  // of an item's content
  };
  std::vector<Container> containers_;  // around the block being read, outermost first
  struct List {
    bool ordered = false;
    std::uint32_t number = 1;  // of the next item
  };
  std::vector<List> lists_;
  struct Item {
    cmark_node* item = nullptr;
    cmark_node* first_nested = nullptr;  // its first block after its text, if any
    std::optional<Block> without_text;   // made after its blocks, when it has no text
    bool past_text = false;
  };
  std::vector<Item> items_;
};

}  // namespace

void markdown_to_blocks(std::string_view markdown, BlockSink& sink) {
  const std::optional<std::string> readable = markdown::as_the_parser_reads(markdown);
  const std::string_view text = readable ? std::string_view(*readable) : markdown;
  Reader reader(text, sink);
  markdown::read_blocks(text, [&](cmark_node* block) { reader.read(block); });
  reader.finish();
}

DocumentContent markdown_to_document(std::string_view markdown) {
  struct Page final : BlockSink {
    DocumentContent document{"page", {}};
    void add(Block block) override { document.children.push_back(std::move(block)); }
  } page;
  markdown_to_blocks(markdown, page);
  return std::move(page.document);
}

}  // namespace welk_core::prose
