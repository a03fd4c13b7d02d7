#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace gant::tui::md_view {

enum class MarkdownTag {
  Paragraph,
  Heading,
  BlockQuote,
  CodeBlock,
  HtmlBlock,
  List,
  Item,
  Table,
  TableHead,
  TableRow,
  TableCell,
  Emphasis,
  Strong,
  Strikethrough,
  Link,
  Image,
};

enum class MarkdownEventKind {
  Start,
  End,
  Text,
  Code,
  Html,        // a line of an HTML block
  InlineHtml,
  SoftBreak,
  HardBreak,
  Rule,
  TaskMarker,
};

// Block quotes and lists nested deeper than this are drawn at this depth.
inline constexpr std::size_t kMaxNestingDepth = 64;

enum class ColumnAlignment : std::uint8_t { None, Left, Center, Right };

// One step of a Markdown document in reading order. The views stay valid for the length of the
// callback only.
struct MarkdownEvent {
  MarkdownEventKind kind = MarkdownEventKind::Text;
  MarkdownTag tag = MarkdownTag::Paragraph;  // of Start and End
  // Text: the text, entities and escapes resolved; Code: the inline code; Html and InlineHtml:
  // the raw HTML; CodeBlock: the whole info string (empty for an indented block); Link and
  // Image: the destination.
  std::string_view text = {};
  int heading_level = 0;
  std::optional<std::uint64_t> list_start = {};  // List: the first number, none for bullets
  std::span<const ColumnAlignment> alignments = {};  // Table
  bool checked = false;                              // TaskMarker
};

class MarkdownEventSink {
 public:
  virtual void on_event(const MarkdownEvent& event) = 0;

 protected:
  ~MarkdownEventSink() = default;
};

// Parses `markdown` as CommonMark with tables, strikethrough and task-list items and reports it
// as events: paragraphs of tight list items are left out; a task item's marker is an event of its
// own just before the item's first text (after the item's start in a tight list, after its first
// paragraph's start in a loose one, after the item's start when it has no first paragraph); the
// header row of a table comes as TableHead holding cells; a code block's text is one Text event;
// an HTML block gives one Html event per line. Invalid UTF-8 reads as U+FFFD. Container markers
// past kMaxNestingDepth on one line are left out, and table cells past some more than
// kMaxTableColumns on one line merge into its last; text past what the parser may hold in memory
// comes as one paragraph of plain lines.
void read_markdown_events(std::string_view markdown, MarkdownEventSink& sink);

}  // namespace gant::tui::md_view
