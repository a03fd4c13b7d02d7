#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

namespace markdown {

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
  Html,  // a line of an HTML block
  InlineHtml,
  SoftBreak,
  HardBreak,
  ThematicBreak,
  TaskMarker,
};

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
  std::string_view title = {};  // Link: the title, empty when none was given
  int heading_level = 0;
  std::optional<std::uint64_t> list_start = {};      // List: the first number, none for bullets
  std::span<const ColumnAlignment> alignments = {};  // Table
  bool checked = false;                              // TaskMarker
};

class MarkdownEventSink {
 public:
  virtual void on_event(const MarkdownEvent& event) = 0;

 protected:
  ~MarkdownEventSink() = default;
};

// The dialect: CommonMark with task-list items, plus the extensions switched on here. Their
// syntax otherwise stays text ("~~a~~", the lines of a pipe table).
struct MarkdownSyntax {
  bool tables = false;
  bool strikethrough = false;
  // Bytes the parser may hold; the text from the line where it passes them on is left unread.
  std::size_t memory_budget = std::numeric_limits<std::size_t>::max();
};

// Parses `markdown` and reports it as events: paragraphs of tight list items are left out; a
// task item's marker is an event of its own just before the item's first text (after the item's
// start in a tight list, after its first paragraph's start in a loose one, after the item's start
// when it has no first paragraph); the header row of a table comes as TableHead holding cells; a
// code block's text is one Text event; an HTML block gives one Html event per line. Invalid UTF-8
// reads as U+FFFD. Returns the text past the memory budget, empty when all was read.
std::string_view read_markdown_events(std::string_view markdown, const MarkdownSyntax& syntax,
                                      MarkdownEventSink& sink);

}  // namespace markdown
