#pragma once

#include <string_view>

namespace welk_core::prose {

enum class MarkdownTag {
  Paragraph,
  Heading,
  BlockQuote,
  CodeBlock,
  List,
  Item,
  Emphasis,
  Strong,
  Link,
  Image,
};

enum class MarkdownEventKind {
  Start,
  End,
  Text,
  Code,
  Html,
  SoftBreak,
  HardBreak,
  ThematicBreak,
  TaskMarker,
};

// One step of a Markdown document in reading order. The views stay valid for the length of the
// callback only.
struct MarkdownEvent {
  MarkdownEventKind kind = MarkdownEventKind::Text;
  MarkdownTag tag = MarkdownTag::Paragraph;  // of Start and End
  // Text: the text, entities and escapes resolved; Code: the inline code; Html: the raw HTML;
  // CodeBlock: the info string (empty for an indented block); Link and Image: the destination.
  std::string_view text = {};
  std::string_view title = {};  // Link: the title, empty when none was given
  int heading_level = 0;
  bool ordered = false;       // List
  unsigned list_start = 0;    // ordered List
  bool checked = false;       // TaskMarker
};

class MarkdownEventSink {
 public:
  virtual void on_event(const MarkdownEvent& event) = 0;

 protected:
  ~MarkdownEventSink() = default;
};

// Parses `markdown` as CommonMark with task-list items and reports it as events: paragraphs of
// tight list items are left out, a task item's marker follows the item's start as an event of
// its own, adjacent text comes as one event, and a code block's text as one Text event.
// Invalid UTF-8 reads as U+FFFD.
void read_markdown_events(std::string_view markdown, MarkdownEventSink& sink);

}  // namespace welk_core::prose
