/*
 * Turns Markdown text into a flat stream of events for a sink. `parse` builds a cmark-gfm tree
 * with the tasklist extension attached. `read_markdown_events` then walks the tree with cmark's
 * iterator, which visits each container node on entry and again on exit and each leaf once. It
 * hands every visit to `EventWriter`, which maps the node's type to one or more `MarkdownEvent`
 * values. The parser, tree and iterator are held by `unique_ptr`s whose deleters call cmark's own
 * free functions. Event views point into the tree, which is freed when `read_markdown_events`
 * returns.
 */
#include "welk_core/prose/markdown_events.hpp"

#include <cstring>
#include <memory>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

namespace welk_core::prose {

namespace {

struct ParserFree {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeFree {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};
struct IterFree {
  void operator()(cmark_iter* i) const { cmark_iter_free(i); }
};

// The core extensions are registered and "tasklist" is looked up once, by the static's
// initializer. Items are later matched by comparing their extension with this same pointer, so
// `parse` must attach exactly this one.
cmark_syntax_extension* tasklist_extension() {
  static cmark_syntax_extension* const extension = [] {
    cmark_gfm_core_extensions_ensure_registered();
    return cmark_find_syntax_extension("tasklist");
  }();
  return extension;
}

// The parser is freed on return, but the root it produced outlives it and owns the whole tree.
// With CMARK_OPT_VALIDATE_UTF8, invalid sequences are read as U+FFFD.
std::unique_ptr<cmark_node, NodeFree> parse(std::string_view markdown) {
  std::unique_ptr<cmark_parser, ParserFree> parser(cmark_parser_new(CMARK_OPT_VALIDATE_UTF8));
  cmark_parser_attach_syntax_extension(parser.get(), tasklist_extension());
  cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
  return std::unique_ptr<cmark_node, NodeFree>(cmark_parser_finish(parser.get()));
}

// A null from a cmark getter becomes an empty view instead of reaching `strlen`.
std::string_view view(const char* s) { return s ? std::string_view(s, std::strlen(s)) : std::string_view(); }

// The parent of an item is its list, and tightness is a property of the list. A paragraph directly
// in an item of a tight list therefore gets no Start or End.
bool in_tight_item(cmark_node* paragraph) {
  cmark_node* item = cmark_node_parent(paragraph);
  if (cmark_node_get_type(item) != CMARK_NODE_ITEM) return false;
  return cmark_node_get_list_tight(cmark_node_parent(item)) != 0;
}

class EventWriter {
 public:
  explicit EventWriter(MarkdownEventSink& sink) : sink_(sink) {}

  // `enter` is false only on the iterator's exit visit. Leaves (text, code, breaks, code blocks,
  // HTML) are visited once, with `enter` true, so they ignore it.
  void node(cmark_node* node, bool enter) {
    const MarkdownEventKind edge = enter ? MarkdownEventKind::Start : MarkdownEventKind::End;
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_PARAGRAPH:
        if (!in_tight_item(node)) emit({.kind = edge, .tag = MarkdownTag::Paragraph});
        break;
      case CMARK_NODE_HEADING:
        emit({.kind = edge, .tag = MarkdownTag::Heading, .heading_level = cmark_node_get_heading_level(node)});
        break;
      case CMARK_NODE_BLOCK_QUOTE:
        emit({.kind = edge, .tag = MarkdownTag::BlockQuote});
        break;
      case CMARK_NODE_LIST: {
        const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
        emit({.kind = edge,
              .tag = MarkdownTag::List,
              .ordered = ordered,
              .list_start = ordered ? static_cast<unsigned>(cmark_node_get_list_start(node)) : 0U});
        break;
      }
      case CMARK_NODE_ITEM:
        emit({.kind = edge, .tag = MarkdownTag::Item});
        // The marker is emitted only on entry, right after the item's Start, so a sink sees it
        // before any of the item's content.
        if (enter && cmark_node_get_syntax_extension(node) == tasklist_extension()) {
          emit({.kind = MarkdownEventKind::TaskMarker,
                .checked = cmark_gfm_extensions_get_tasklist_item_checked(node)});
        }
        break;
      // A code block is a leaf, so its Start, its text and its End are all emitted on the one
      // visit. An empty literal yields Start and End with no Text event between them.
      case CMARK_NODE_CODE_BLOCK: {
        const std::string_view info = view(cmark_node_get_fence_info(node));
        emit({.kind = MarkdownEventKind::Start, .tag = MarkdownTag::CodeBlock, .text = info});
        const std::string_view literal = view(cmark_node_get_literal(node));
        if (!literal.empty()) emit({.kind = MarkdownEventKind::Text, .text = literal});
        emit({.kind = MarkdownEventKind::End, .tag = MarkdownTag::CodeBlock, .text = info});
        break;
      }
      // Block and inline HTML are reported alike, as a single Html event carrying the raw literal.
      case CMARK_NODE_HTML_BLOCK:
      case CMARK_NODE_HTML_INLINE:
        emit({.kind = MarkdownEventKind::Html, .text = view(cmark_node_get_literal(node))});
        break;
      case CMARK_NODE_THEMATIC_BREAK:
        emit({.kind = MarkdownEventKind::ThematicBreak});
        break;
      case CMARK_NODE_TEXT:
        emit({.kind = MarkdownEventKind::Text, .text = view(cmark_node_get_literal(node))});
        break;
      case CMARK_NODE_CODE:
        emit({.kind = MarkdownEventKind::Code, .text = view(cmark_node_get_literal(node))});
        break;
      case CMARK_NODE_SOFTBREAK:
        emit({.kind = MarkdownEventKind::SoftBreak});
        break;
      case CMARK_NODE_LINEBREAK:
        emit({.kind = MarkdownEventKind::HardBreak});
        break;
      case CMARK_NODE_EMPH:
        emit({.kind = edge, .tag = MarkdownTag::Emphasis});
        break;
      case CMARK_NODE_STRONG:
        emit({.kind = edge, .tag = MarkdownTag::Strong});
        break;
      case CMARK_NODE_LINK:
        emit({.kind = edge,
              .tag = MarkdownTag::Link,
              .text = view(cmark_node_get_url(node)),
              .title = view(cmark_node_get_title(node))});
        break;
      case CMARK_NODE_IMAGE:
        emit({.kind = edge, .tag = MarkdownTag::Image, .text = view(cmark_node_get_url(node))});
        break;
      default:  // the document itself; other kinds need extensions we leave off
        break;
    }
  }

 private:
  void emit(const MarkdownEvent& event) { sink_.on_event(event); }

  MarkdownEventSink& sink_;
};

}  // namespace

void read_markdown_events(std::string_view markdown, MarkdownEventSink& sink) {
  const auto root = parse(markdown);
  std::unique_ptr<cmark_iter, IterFree> iter(cmark_iter_new(root.get()));
  EventWriter writer(sink);
  for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
    writer.node(cmark_iter_get_node(iter.get()), event == CMARK_EVENT_ENTER);
  }
}

}  // namespace welk_core::prose
