#include "markdown/markdown_events.hpp"
#include "markdown/markdown_tree.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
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

struct Parsed {
  cmark_node* root;         // in the arena
  std::string_view unread;  // the text past the parser's budget
};

// Fed line by line, so that parsing stops at the line where the parser's memory passes its
// budget.
Parsed parse(std::string_view markdown, const MarkdownSyntax& syntax, const Arena& arena) {
  const Extensions& ext = extensions();
  // Task items' check marks are read from the source by the items' places.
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
        break;
      case CMARK_NODE_THEMATIC_BREAK: emit({.kind = MarkdownEventKind::ThematicBreak}); break;
      case CMARK_NODE_TEXT:
        emit({.kind = MarkdownEventKind::Text, .text = view(cmark_node_get_literal(node))});
        break;
      case CMARK_NODE_CODE:
        emit({.kind = MarkdownEventKind::Code, .text = view(cmark_node_get_literal(node))});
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
        break;
      case CMARK_NODE_IMAGE:
        emit({.kind = edge, .tag = MarkdownTag::Image, .text = view(cmark_node_get_url(node))});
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

  std::string_view start_line(cmark_node* item) {
    const std::optional<std::size_t> at =
        lines_.of(static_cast<std::size_t>(cmark_node_get_start_line(item)));
    return at ? source_.substr(*at) : std::string_view();
  }

  // The marker precedes the first text of a task item, which sits in the item's first paragraph.
  void task_marker_of_first_child(cmark_node* paragraph) {
    cmark_node* item = cmark_node_parent(paragraph);
    if (!is_task_item(item) || cmark_node_first_child(item) != paragraph) return;
    emit({.kind = MarkdownEventKind::TaskMarker, .checked = task_checked(item, start_line(item))});
  }

  // An item whose text is empty, or which starts with a nested block, has no first paragraph to
  // carry its marker: the marker follows the item's start.
  void task_marker_of_item_without_paragraph(cmark_node* item) {
    if (!is_task_item(item)) return;
    cmark_node* first = cmark_node_first_child(item);
    if (first != nullptr && cmark_node_get_type(first) == CMARK_NODE_PARAGRAPH) return;
    emit({.kind = MarkdownEventKind::TaskMarker, .checked = task_checked(item, start_line(item))});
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
