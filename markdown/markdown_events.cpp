#include "markdown/markdown_events.hpp"
#include "markdown/markdown_tree.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

// Node types the extensions register; the library exports them without declaring them.
extern "C" {
extern cmark_node_type CMARK_NODE_TABLE;
extern cmark_node_type CMARK_NODE_TABLE_ROW;
extern cmark_node_type CMARK_NODE_TABLE_CELL;
extern cmark_node_type CMARK_NODE_STRIKETHROUGH;
}

namespace markdown {

namespace {

struct Extensions {
  cmark_syntax_extension* table;
  cmark_syntax_extension* strikethrough;
  cmark_syntax_extension* tasklist;
};

const Extensions& extensions() {
  static const Extensions found = [] {
    cmark_gfm_core_extensions_ensure_registered();
    return Extensions{cmark_find_syntax_extension("table"),
                      cmark_find_syntax_extension("strikethrough"),
                      cmark_find_syntax_extension("tasklist")};
  }();
  return found;
}

// The parser's memory for one read: handed out in turn from large blocks and given back whole
// when the read ends, parser and tree with it, instead of a call to the system allocator for each
// of the tree's many small pieces and again to free each. Small pieces the parser frees while it
// reads (a table's cells, text it merges) are handed out again. What a memory budget counts is
// the blocks' bytes. The library's allocator carries no context: it finds the arena of the read
// on its thread through `current_`, and a read inside another's callback puts the outer one back.
class Arena {
 public:
  Arena() : outer_(std::exchange(current_, this)) {}
  ~Arena() {
    current_ = outer_;
    while (last_block_ != nullptr) std::free(std::exchange(last_block_, last_block_->previous));
  }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  std::size_t bytes() const { return bytes_; }

  static cmark_mem memory;

 private:
  // A block starts with the block before it; each piece in it with its size, which a
  // reallocation copies. Pieces are aligned to a word, as the library's own arena aligns them:
  // its records hold nothing wider, and a smaller node keeps more of the tree in the cache.
  struct Block {
    Block* previous;
  };
  struct Piece {
    std::size_t size;
  };
  static constexpr std::size_t word = alignof(std::size_t);
  static constexpr std::size_t block_size = std::size_t{64} << 10;
  // The library's records are smaller; a larger piece is a buffer, which grows rather than goes.
  static constexpr std::size_t reused_words = 64;

  // The words a piece of `size` bytes takes; at least one, to link it when it is freed.
  static std::size_t words_of(std::size_t size) {
    return std::max<std::size_t>(1, (size + word - 1) / word);
  }

  void* take(std::size_t size) {
    if (size > std::numeric_limits<std::size_t>::max() / 2) std::abort();
    const std::size_t words = words_of(size);
    if (words <= reused_words && freed_[words] != nullptr) {
      void* reused = std::exchange(freed_[words], *static_cast<void**>(freed_[words]));
      (static_cast<Piece*>(reused) - 1)->size = size;
      return reused;
    }
    const std::size_t need = sizeof(Piece) + words * word;
    if (static_cast<std::size_t>(end_ - next_) < need) {
      const std::size_t length = std::max(block_size, sizeof(Block) + need);
      void* start = std::malloc(length);
      if (start == nullptr) std::abort();  // as the library's own allocator does
      last_block_ = new (start) Block{last_block_};
      bytes_ += length;
      next_ = static_cast<char*>(start) + sizeof(Block);
      end_ = static_cast<char*>(start) + length;
    }
    Piece* piece = new (next_) Piece{size};
    next_ += need;
    return piece + 1;
  }

  void give_back(void* p) {
    const std::size_t words = words_of((static_cast<Piece*>(p) - 1)->size);
    if (words > reused_words) return;
    *static_cast<void**>(p) = std::exchange(freed_[words], p);
  }

  static void* calloc(std::size_t count, std::size_t size) {
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) std::abort();
    return std::memset(current_->take(bytes), 0, bytes);
  }
  static void* realloc(void* old, std::size_t size) {
    if (old == nullptr) return current_->take(size);
    Piece* piece = static_cast<Piece*>(old) - 1;
    if (words_of(size) <= words_of(piece->size)) {
      piece->size = size;
      return old;
    }
    void* fresh = current_->take(size);
    std::memcpy(fresh, old, piece->size);
    current_->give_back(old);
    return fresh;
  }
  static void free(void* p) {
    if (p != nullptr) current_->give_back(p);
  }

  static thread_local Arena* current_;
  Arena* outer_;
  Block* last_block_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t bytes_ = 0;
  std::array<void*, reused_words + 1> freed_{};  // by size in words, each linking the next
};

thread_local Arena* Arena::current_ = nullptr;
cmark_mem Arena::memory{Arena::calloc, Arena::realloc, Arena::free};

struct Parsed {
  cmark_node* root;         // in the arena
  std::string_view unread;  // the text past the parser's budget
};

// Fed line by line, so that parsing stops at the line where the parser's memory passes its
// budget.
Parsed parse(std::string_view markdown, const MarkdownSyntax& syntax, const Arena& arena) {
  const Extensions& ext = extensions();
  // With source positions the parser counts the lines inside code spans and raw HTML, so the
  // text after them is placed on its own line.
  cmark_parser* parser =
      cmark_parser_new_with_mem(CMARK_OPT_VALIDATE_UTF8 | CMARK_OPT_SOURCEPOS, &Arena::memory);
  if (syntax.tables) cmark_parser_attach_syntax_extension(parser, ext.table);
  if (syntax.strikethrough) cmark_parser_attach_syntax_extension(parser, ext.strikethrough);
  cmark_parser_attach_syntax_extension(parser, ext.tasklist);
  std::size_t fed = 0;
  while (fed < markdown.size() && arena.bytes() <= syntax.memory_budget) {
    const std::size_t end = std::min(markdown.find('\n', fed), markdown.size() - 1) + 1;
    cmark_parser_feed(parser, markdown.data() + fed, end - fed);
    fed = end;
  }
  return {cmark_parser_finish(parser), markdown.substr(fed)};
}

std::string_view view(const char* s) {
  return s ? std::string_view(s, std::strlen(s)) : std::string_view();
}

bool in_tight_item(cmark_node* paragraph) {
  cmark_node* item = cmark_node_parent(paragraph);
  if (cmark_node_get_type(item) != CMARK_NODE_ITEM) return false;
  return cmark_node_get_list_tight(cmark_node_parent(item)) != 0;
}

std::vector<ColumnAlignment> table_alignments(cmark_node* table) {
  const std::uint16_t columns = cmark_gfm_extensions_get_table_columns(table);
  const std::uint8_t* marks = cmark_gfm_extensions_get_table_alignments(table);
  std::vector<ColumnAlignment> out(columns, ColumnAlignment::None);
  for (std::uint16_t i = 0; marks && i < columns; ++i) {
    switch (marks[i]) {
      case 'l': out[i] = ColumnAlignment::Left; break;
      case 'c': out[i] = ColumnAlignment::Center; break;
      case 'r': out[i] = ColumnAlignment::Right; break;
      default: break;
    }
  }
  return out;
}

bool is_punctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

bool is_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// What the parser reads character references ("&...;") as: the character one stands for, or the
// reference itself where it knows no such name. Each is parsed once per text, as a document of its
// own, since the library does not offer its table.
class References {
 public:
  const std::string& read(std::string_view reference) {
    auto found = read_.find(reference);
    if (found == read_.end()) found = read_.emplace(reference, parse(reference)).first;
    return found->second;
  }

 private:
  static std::string parse(std::string_view reference) {
    const std::unique_ptr<cmark_node, NodeFree> document(
        cmark_parse_document(reference.data(), reference.size(), CMARK_OPT_DEFAULT));
    std::string out;
    cmark_node* paragraph = cmark_node_first_child(document.get());
    for (cmark_node* text = paragraph ? cmark_node_first_child(paragraph) : nullptr;
         text != nullptr; text = cmark_node_next(text)) {
      out += view(cmark_node_get_literal(text));
    }
    return out;
  }

  std::map<std::string, std::string, std::less<>> read_;
};

// Whether `source`, read as the text of Markdown, gives `literal`: its escapes and references
// resolved.
bool reads_as(std::string_view source, std::string_view literal, References& references) {
  while (!source.empty()) {
    const char c = source.front();
    if (c == '\\' && source.size() > 1 && is_punctuation(source[1])) {
      if (literal.empty() || literal.front() != source[1]) return false;
      source.remove_prefix(2);
      literal.remove_prefix(1);
      continue;
    }
    if (c == '&') {
      std::size_t end = 1;
      const bool numeric = source.size() > 1 && source[1] == '#';
      const bool hex = numeric && source.size() > 2 && (source[2] == 'x' || source[2] == 'X');
      end += numeric ? (hex ? 2 : 1) : 0;
      const std::size_t digits_from = end;
      while (end < source.size() && (hex       ? is_hex_digit(source[end])
                                     : numeric ? source[end] >= '0' && source[end] <= '9'
                                               : is_alnum(source[end])))
        ++end;
      const std::size_t digits = end - digits_from;
      const bool named =
          !numeric && digits >= 2 && digits <= 32 && !(source[1] >= '0' && source[1] <= '9');
      const bool number = numeric && digits >= 1 && digits <= (hex ? 6U : 7U);
      if ((named || number) && end < source.size() && source[end] == ';') {
        const std::string& character = references.read(source.substr(0, end + 1));
        if (!literal.starts_with(character)) return false;
        source.remove_prefix(end + 1);
        literal.remove_prefix(character.size());
        continue;
      }
    }
    if (literal.empty() || literal.front() != c) return false;
    source.remove_prefix(1);
    literal.remove_prefix(1);
  }
  return literal.empty();
}

// Where a link title that starts at `at` ends: the longest that the parser's pattern takes, in
// which a quotation mark (for "(", a parenthesis) stands only escaped; `at` where none does.
std::size_t link_title_end(std::string_view text, std::size_t at) {
  if (at >= text.size() || (text[at] != '"' && text[at] != '\'' && text[at] != '(')) return at;
  const char open = text[at];
  const char close = open == '(' ? ')' : open;
  std::size_t end = at;
  for (std::size_t k = at + 1; k < text.size(); ++k) {
    const char c = text[k];
    if (c != close && !(open == '(' && c == '(')) continue;
    if (c == close) end = k + 1;
    if (text[k - 1] != '\\') break;
  }
  return end;
}

}  // namespace

std::size_t link_definition_end(std::string_view content) {
  std::size_t at = 0;
  const auto peek = [&] { return at < content.size() ? content[at] : '\0'; };
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  const auto skip_spaces = [&] {
    while (peek() == ' ' || peek() == '\t') ++at;
  };
  const auto skip_line_end = [&] {
    const std::size_t from = at;
    if (peek() == '\r') ++at;
    if (peek() == '\n') ++at;
    return at > from || at == content.size();
  };
  const auto skip_spaces_and_line_end = [&] {
    skip_spaces();
    if (skip_line_end()) skip_spaces();
  };
  // The label: not all white space, at most 1000 characters, a bracket in it escaped.
  if (peek() != '[') return 0;
  ++at;
  bool blank = true;
  for (std::size_t length = 1; peek() != '\0' && peek() != '[' && peek() != ']'; ++length) {
    const char c = content[at++];
    blank = blank && space(c);
    if (c == '\\' && is_punctuation(peek())) {
      ++at;
      ++length;
    }
    if (length > 1000) return 0;
  }
  if (peek() != ']' || blank) return 0;
  ++at;
  if (peek() != ':') return 0;
  ++at;
  skip_spaces_and_line_end();
  // The destination: in angle brackets on its line, or characters other than white space, no
  // more than 32 parentheses open, up to one that closes none.
  if (peek() == '<') {
    for (++at; at < content.size();) {
      const char c = content[at];
      if (c == '>') {
        ++at;
        break;
      }
      if (c == '\n' || c == '<') return 0;
      at += c == '\\' ? 2 : 1;
    }
  } else {
    const std::size_t from = at;
    int parentheses = 0;
    while (at < content.size() && !space(content[at])) {
      const char c = content[at];
      if (c == ')' && parentheses == 0) break;
      if (c == '(' && ++parentheses > 32) return 0;
      if (c == ')') --parentheses;
      at += c == '\\' && at + 1 < content.size() && is_punctuation(content[at + 1]) ? 2 : 1;
    }
    if (at == from) return 0;
  }
  if (at >= content.size()) return 0;
  // An optional title after white space, then only white space on the line; where a title is
  // followed by more, the definition ends before the title.
  const std::size_t before_title = at;
  skip_spaces_and_line_end();
  const std::size_t title_end = at == before_title ? at : link_title_end(content, at);
  const bool titled = title_end > at;
  at = titled ? title_end : before_title;
  skip_spaces();
  if (skip_line_end()) return at;
  if (!titled) return 0;
  at = before_title;
  skip_spaces();
  return skip_line_end() ? at : 0;
}

namespace {

class EventWriter {
 public:
  EventWriter(MarkdownEventSink& sink, std::string_view source)
      : sink_(sink), source_(source), lines_(source) {}

  void node(cmark_node* node, bool enter) {
    const MarkdownEventKind edge = enter ? MarkdownEventKind::Start : MarkdownEventKind::End;
    const cmark_node_type type = cmark_node_get_type(node);
    switch (type) {
      case CMARK_NODE_PARAGRAPH:
        if (!in_tight_item(node)) emit({.kind = edge, .tag = MarkdownTag::Paragraph});
        if (!enter) break;
        task_marker_of_first_child(node);
        start_placing(node);
        if (definition_lines_ > 0) emit({.kind = MarkdownEventKind::LinkDefinitions});
        break;
      case CMARK_NODE_HEADING:
        emit({.kind = edge,
              .tag = MarkdownTag::Heading,
              .heading_level = cmark_node_get_heading_level(node)});
        break;
      case CMARK_NODE_BLOCK_QUOTE: emit({.kind = edge, .tag = MarkdownTag::BlockQuote}); break;
      case CMARK_NODE_LIST: {
        std::optional<std::uint64_t> start;
        if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST) {
          start = static_cast<std::uint64_t>(cmark_node_get_list_start(node));
        }
        emit({.kind = edge, .tag = MarkdownTag::List, .list_start = start});
        break;
      }
      case CMARK_NODE_ITEM:
        emit({.kind = edge, .tag = MarkdownTag::Item});
        if (enter) task_marker_of_item_without_paragraph(node);
        break;
      case CMARK_NODE_CODE_BLOCK: {
        const std::string_view info = view(cmark_node_get_fence_info(node));
        emit({.kind = MarkdownEventKind::Start, .tag = MarkdownTag::CodeBlock, .text = info});
        const std::string_view literal = view(cmark_node_get_literal(node));
        if (!literal.empty()) emit({.kind = MarkdownEventKind::Text, .text = literal});
        emit({.kind = MarkdownEventKind::End, .tag = MarkdownTag::CodeBlock, .text = info});
        break;
      }
      case CMARK_NODE_HTML_BLOCK: html_block(view(cmark_node_get_literal(node))); break;
      case CMARK_NODE_HTML_INLINE:
        emit({.kind = MarkdownEventKind::InlineHtml, .text = view(cmark_node_get_literal(node))});
        place(node);
        break;
      case CMARK_NODE_THEMATIC_BREAK: emit({.kind = MarkdownEventKind::ThematicBreak}); break;
      case CMARK_NODE_TEXT: {
        const std::string_view literal = view(cmark_node_get_literal(node));
        emit({.kind = MarkdownEventKind::Text, .text = literal, .source = written(node, literal)});
        break;
      }
      case CMARK_NODE_CODE:
        emit({.kind = MarkdownEventKind::Code, .text = view(cmark_node_get_literal(node))});
        place(node);
        break;
      case CMARK_NODE_SOFTBREAK: emit({.kind = MarkdownEventKind::SoftBreak}); break;
      case CMARK_NODE_LINEBREAK: emit({.kind = MarkdownEventKind::HardBreak}); break;
      case CMARK_NODE_EMPH: emit({.kind = edge, .tag = MarkdownTag::Emphasis}); break;
      case CMARK_NODE_STRONG: emit({.kind = edge, .tag = MarkdownTag::Strong}); break;
      case CMARK_NODE_LINK:
        emit({.kind = edge,
              .tag = MarkdownTag::Link,
              .text = view(cmark_node_get_url(node)),
              .title = view(cmark_node_get_title(node))});
        if (!enter) place_end(node);
        break;
      case CMARK_NODE_IMAGE:
        emit({.kind = edge, .tag = MarkdownTag::Image, .text = view(cmark_node_get_url(node))});
        if (!enter) place_end(node);
        break;
      default: extension_node(node, type, edge); break;
    }
  }

 private:
  void extension_node(cmark_node* node, cmark_node_type type, MarkdownEventKind edge) {
    if (type == CMARK_NODE_TABLE) {
      if (edge == MarkdownEventKind::Start) alignments_ = table_alignments(node);
      emit({.kind = edge, .tag = MarkdownTag::Table, .alignments = alignments_});
    } else if (type == CMARK_NODE_TABLE_ROW) {
      const bool header = cmark_gfm_extensions_get_table_row_is_header(node) != 0;
      emit({.kind = edge, .tag = header ? MarkdownTag::TableHead : MarkdownTag::TableRow});
    } else if (type == CMARK_NODE_TABLE_CELL) {
      emit({.kind = edge, .tag = MarkdownTag::TableCell});
    } else if (type == CMARK_NODE_STRIKETHROUGH) {
      emit({.kind = edge, .tag = MarkdownTag::Strikethrough});
    }
  }

  // The marker precedes the first text of a task item, which sits in the item's first paragraph.
  void task_marker_of_first_child(cmark_node* paragraph) {
    cmark_node* item = cmark_node_parent(paragraph);
    if (!is_task_item(item) || cmark_node_first_child(item) != paragraph) return;
    emit({.kind = MarkdownEventKind::TaskMarker, .checked = task_checked(item, source_, lines_)});
  }

  // An item whose text is empty, or which starts with a nested block, has no first paragraph to
  // carry its marker: the marker follows the item's start.
  void task_marker_of_item_without_paragraph(cmark_node* item) {
    if (!is_task_item(item)) return;
    cmark_node* first = cmark_node_first_child(item);
    if (first != nullptr && cmark_node_get_type(first) == CMARK_NODE_PARAGRAPH) return;
    emit({.kind = MarkdownEventKind::TaskMarker, .checked = task_checked(item, source_, lines_)});
  }

  void html_block(std::string_view html) {
    emit({.kind = MarkdownEventKind::Start, .tag = MarkdownTag::HtmlBlock});
    while (!html.empty()) {
      const std::size_t end = html.find('\n');
      const std::size_t take = end == std::string_view::npos ? html.size() : end + 1;
      emit({.kind = MarkdownEventKind::Html, .text = html.substr(0, take)});
      html.remove_prefix(take);
    }
    emit({.kind = MarkdownEventKind::End, .tag = MarkdownTag::HtmlBlock});
  }

  // Where the parser places an inline node of a paragraph or heading: it counts lines by the
  // line ends it reads as a soft or hard break, and its columns on a line run on over a line end
  // it does not count (one in a link's title or after a backslash) into the lines after it. On
  // the block's later lines it places text as if that started where the first line's does:
  // there, it starts after the quote marks and white space that open the line. Given the text,
  // code spans and raw HTML of the block in order (the places it gives emphasis and links are no
  // guide), the source offsets of the node's start and end, when it is on one line.
  struct Placement {
    std::size_t line_start;
    std::size_t from;
    std::size_t to;  // one past the node's end
  };
  std::optional<Placement> place(cmark_node* node) {
    const int line = cmark_node_get_start_line(node);
    const int end_line = cmark_node_get_end_line(node);
    const int first = cmark_node_get_start_column(node);
    const int last = cmark_node_get_end_column(node);
    cmark_node* block = text_block_of(node);
    if (block == nullptr || line <= 0 || first <= 0) return std::nullopt;
    if (block != placed_block_) start_placing(block);
    if (line > claimed_line_) {
      real_line_ = end_real_line_ + (line - claimed_line_);
      claimed_line_ = line;
      end_real_line_ = real_line_;
    }
    if (line < claimed_line_) return std::nullopt;
    if (end_line != line) {  // a code span or raw HTML whose line ends the parser counts
      // It may start past a line end the parser does not count (after a backslash).
      const std::optional<std::pair<std::size_t, int>> start = source_column(block, first);
      real_line_ = end_real_line_ = (start ? start->second : real_line_) + (end_line - line);
      claimed_line_ = end_line;
      return std::nullopt;
    }
    if (last < first) return std::nullopt;
    const std::optional<std::pair<std::size_t, int>> from = source_column(block, first);
    const std::optional<std::pair<std::size_t, int>> end = source_column(block, last);
    if (!from || !end) return std::nullopt;
    end_real_line_ = std::max(end_real_line_, end->second);
    if (from->second != end->second) return std::nullopt;
    const std::optional<std::size_t> start = lines_.of(static_cast<std::size_t>(from->second));
    if (!start) return std::nullopt;
    return Placement{*start, from->first, end->first + 1};
  }

  void start_placing(cmark_node* block) {
    placed_block_ = block;
    placed_quotes_ = 0;
    for (cmark_node* up = cmark_node_parent(block); up != nullptr; up = cmark_node_parent(up))
      placed_quotes_ += cmark_node_get_type(up) == CMARK_NODE_BLOCK_QUOTE ? 1 : 0;
    claimed_line_ = cmark_node_get_start_line(block);
    definition_lines_ = definition_lines(block);
    real_line_ = end_real_line_ = claimed_line_ + definition_lines_;
  }

  // Notes the source line where a link or image ends, which a title over several lines moves
  // down. The parser's place for one over several lines of the block is no guide, nor for an
  // autolink on a later line: it counts its columns from the block's first line.
  void place_end(cmark_node* node) {
    if (is_autolink(node)) return;  // on one line, without a title
    const int line = cmark_node_get_start_line(node);
    cmark_node* block = text_block_of(node);
    if (block == nullptr || block != placed_block_ || line != claimed_line_ ||
        cmark_node_get_end_line(node) != line ||
        cmark_node_get_end_column(node) < cmark_node_get_start_column(node))
      return;
    if (const auto end = source_column(block, cmark_node_get_end_column(node)))
      end_real_line_ = std::max(end_real_line_, end->second);
  }

  // The source offset, and its line, of the parser's column `column` on the line it counts now.
  std::optional<std::pair<std::size_t, int>> source_column(cmark_node* block, int column) {
    const std::optional<std::size_t> start = lines_.of(static_cast<std::size_t>(real_line_));
    if (!start) return std::nullopt;
    std::size_t at = *start;
    int left = column - 1;
    if (claimed_line_ != cmark_node_get_start_line(block) || definition_lines_ > 0) {
      at = content_start(*start);
      left = column - cmark_node_get_start_column(block);
    }
    if (left < 0) return std::nullopt;
    int line = real_line_;
    for (;;) {
      const std::size_t line_end = std::min(source_.find('\n', at), source_.size());
      if (at + static_cast<std::size_t>(left) <= line_end) {
        at += static_cast<std::size_t>(left);
        break;
      }
      if (line_end == source_.size()) return std::nullopt;
      left -= static_cast<int>(line_end - at) + 1;
      ++line;
      at = content_start(line_end + 1);
    }
    // The parser places the end of text that ends in an unmatched backquote one past it, which
    // at the end of the source is its size.
    if (at > source_.size()) return std::nullopt;
    return std::pair{at, line};
  }

  // How many of the paragraph's first lines link reference definitions took: the parser places
  // the text after them as if it started on the paragraph's first line, after white space.
  int definition_lines(cmark_node* block) {
    if (cmark_node_get_type(block) != CMARK_NODE_PARAGRAPH) return 0;
    const std::optional<std::size_t> first =
        lines_.of(static_cast<std::size_t>(cmark_node_get_start_line(block)));
    if (!first) return 0;
    std::size_t at = *first + static_cast<std::size_t>(cmark_node_get_start_column(block) - 1);
    if (at >= source_.size() || source_[at] != '[') return 0;
    // The paragraph's lines as the parser holds them.
    std::string content;
    for (int line = cmark_node_get_start_line(block); line <= cmark_node_get_end_line(block);
         ++line) {
      const std::size_t end = std::min(source_.find_first_of("\r\n", at), source_.size());
      (content += source_.substr(at, end - at)) += '\n';
      if (end == source_.size()) break;
      at = content_start(end + (source_.substr(end, 2) == "\r\n" ? 2 : 1));
    }
    std::size_t taken = 0;
    while (const std::size_t end = link_definition_end(std::string_view(content).substr(taken)))
      taken += end;
    return static_cast<int>(std::count(content.begin(), content.begin() + taken, '\n'));
  }

  // Where the placed block's text starts on the line from `line_start`: past white space and the
  // quote marks of the quotes around the block. A ">" past those is the text's own.
  std::size_t content_start(std::size_t line_start) const {
    std::size_t at = line_start;
    for (int quote = 0; quote < placed_quotes_; ++quote) {
      const std::size_t mark = std::min(source_.find_first_not_of(" \t", at), source_.size());
      if (mark == source_.size() || source_[mark] != '>') break;
      at = mark + 1;
    }
    return std::min(source_.find_first_not_of(" \t", at), source_.size());
  }

  // The source of a text node on one line, when its ends agree with the text.
  std::string_view written(cmark_node* node, std::string_view literal) {
    const std::optional<Placement> placement = place(node);
    if (literal.empty() || !placement) return {};
    const std::size_t* start = &placement->line_start;
    std::size_t from = placement->from;
    // The parser places the start of text that begins with an unmatched backquote run after it,
    // and the end of text that ends in one one past it. Of the backquotes the text starts with,
    // those the source from there gives, as themselves or escaped, are no such run: a backquote
    // before them may close a code span.
    std::size_t given = 0;
    for (std::size_t at = from; at < source_.size();) {
      const std::size_t length = source_[at] == '`' ? 1 : source_.substr(at, 2) == "\\`" ? 2 : 0;
      if (length == 0) break;
      ++given;
      at += length;
    }
    const std::size_t leading = std::min(literal.find_first_not_of('`'), literal.size());
    const std::size_t ticks = leading - std::min(given, leading);
    if (ticks > 0 && from >= *start + ticks && from < source_.size() &&
        source_.substr(from - ticks, ticks).find_first_not_of('`') == std::string_view::npos) {
      from -= ticks;
    }
    const std::size_t line_end = std::min(source_.find('\n', *start), source_.size());
    const std::size_t to = std::min(placement->to, line_end);
    if (from >= to) return {};
    std::string_view text = source_.substr(from, to - from);
    // White space before a line break is no part of the text, and the parser's columns may still
    // cover it.
    if (literal.back() != ' ' && literal.back() != '\t') {
      while (text.size() > 1 && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    }
    if (literal.back() == '`' && text.size() > 1 && text.back() != '`' &&
        text[text.size() - 2] == '`')
      text.remove_suffix(1);
    const bool ends_agree =
        (text.front() == literal.front() || text.front() == '\\' || text.front() == '&') &&
        (text.back() == literal.back() || text.back() == ';');
    if (!ends_agree || text.find_first_of("\r\n") != std::string_view::npos) return {};
    // Of a delimiter run that emphasis took in part, the parser gives the whole run as the
    // columns of what is left, which stands at the run's end away from the emphasis.
    const auto run_at_front = [](std::string_view s) -> std::size_t {
      if (s.empty() || (s.front() != '*' && s.front() != '_')) return 0;
      return std::min(s.find_first_not_of(s.front()), s.size());
    };
    const auto run_at_back = [](std::string_view s) -> std::size_t {
      if (s.empty() || (s.back() != '*' && s.back() != '_')) return 0;
      const std::size_t other = s.find_last_not_of(s.back());
      return other == std::string_view::npos ? s.size() : s.size() - 1 - other;
    };
    // Markers escaped right after the run at the front count in the literal's run too ("***\*"
    // of which emphasis took two reads "**"): of the run, the source keeps only what is left.
    const std::size_t front = run_at_front(text);
    std::size_t escaped_after = 0;
    for (std::size_t at = front;
         front > 0 && at + 1 < text.size() && text[at] == '\\' && text[at + 1] == text.front();
         at += 2)
      ++escaped_after;
    const std::size_t literal_front = run_at_front(literal);
    const std::size_t left_of_run = literal_front - std::min(literal_front, escaped_after);
    for (const std::size_t cut_front :
         {front - std::min(front, literal_front),
          front - std::min(front, std::max<std::size_t>(left_of_run, 1))}) {
      std::string_view source = text.substr(cut_front);
      if (run_at_back(source) > run_at_back(literal))
        source.remove_suffix(run_at_back(source) - run_at_back(literal));
      if (!source.empty() && reads_as(source, literal, references_)) return source;
      if (escaped_after == 0) break;
    }
    return {};
  }

  // Whether the link is what an autolink reads as: its text alone is its destination. A link
  // written out that reads so is taken for one too, and loses no more than its source.
  static bool is_autolink(cmark_node* link) {
    cmark_node* text = cmark_node_first_child(link);
    if (cmark_node_get_type(link) != CMARK_NODE_LINK || text == nullptr ||
        cmark_node_next(text) != nullptr || cmark_node_get_type(text) != CMARK_NODE_TEXT ||
        !view(cmark_node_get_title(link)).empty()) {
      return false;
    }
    const std::string_view url = view(cmark_node_get_url(link));
    const std::string_view literal = view(cmark_node_get_literal(text));
    return url == literal || (url.starts_with("mailto:") && url.substr(7) == literal);
  }

  // The paragraph or heading that holds `node`, if one does.
  static cmark_node* text_block_of(cmark_node* node) {
    cmark_node* block = cmark_node_parent(node);
    while (block != nullptr && cmark_node_get_type(block) != CMARK_NODE_PARAGRAPH &&
           cmark_node_get_type(block) != CMARK_NODE_HEADING) {
      block = cmark_node_parent(block);
    }
    return block;
  }

  void emit(MarkdownEvent event) {
    event.text = as_characters(event.text);
    event.title = as_characters(event.title);
    sink_.on_event(event);
  }

  // The parser writes U+FFFE and U+FFFF, which references may stand for, as the one byte 0xFE or
  // 0xFF, which no other text of it holds (it reads bytes that are no UTF-8 as U+FFFD): they are
  // given as those characters.
  std::string_view as_characters(std::string_view text) {
    if (text.find_first_of("\xFE\xFF") == std::string_view::npos) return text;
    std::string& out = repaired_.emplace_back();
    for (const char c : text) {
      if (c == '\xFE' || c == '\xFF') {
        out += c == '\xFE' ? "\xEF\xBF\xBE" : "\xEF\xBF\xBF";
      } else {
        out += c;
      }
    }
    return out;
  }

  MarkdownEventSink& sink_;
  std::deque<std::string> repaired_;  // texts given in place of the parser's, alive with its tree
  std::string_view source_;           // the text the parser read
  LineStarts lines_;
  References references_;
  // Of the block whose inline nodes were placed last: the line the parser counts for the last
  // one, the source line that line starts on, and the last source line a node on it reaches.
  cmark_node* placed_block_ = nullptr;
  int placed_quotes_ = 0;     // the quotes around it
  int definition_lines_ = 0;  // its first lines, which link reference definitions took
  int claimed_line_ = 0;
  int real_line_ = 0;
  int end_real_line_ = 0;
  std::vector<ColumnAlignment> alignments_;
};

}  // namespace

std::string_view read_markdown_events(std::string_view markdown, const MarkdownSyntax& syntax,
                                      MarkdownEventSink& sink) {
  // The parser reads a NUL and bytes that are no UTF-8 as U+FFFD and places what follows on
  // their line by what it read: given that text instead, its places are those of the source.
  const std::optional<std::string> readable = as_the_parser_reads(markdown);
  const std::string_view text = readable ? std::string_view(*readable) : markdown;
  const Arena arena;
  const Parsed parsed = parse(text, syntax, arena);
  cmark_iter* iter = cmark_iter_new(parsed.root);  // in the arena
  const std::string_view read = text.substr(0, text.size() - parsed.unread.size());
  EventWriter writer(sink, read);
  for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
    writer.node(cmark_iter_get_node(iter), event == CMARK_EVENT_ENTER);
  }
  if (!readable) return parsed.unread;
  // The replacements keep the lines: the same number of them were read.
  std::size_t unread = 0;
  for (auto lines = std::count(read.begin(), read.end(), '\n'); lines > 0; --lines) {
    unread = markdown.find_first_of("\r\n", unread);
    if (markdown[unread] == '\r' && unread + 1 < markdown.size() && markdown[unread + 1] == '\n')
      ++unread;
    ++unread;
  }
  return parsed.unread.empty() ? std::string_view() : markdown.substr(unread);
}

}  // namespace markdown
