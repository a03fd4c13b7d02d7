#include "markdown/markdown_events.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace markdown {
namespace {

using ::testing::ElementsAre;

// Each event as one short line: "+Tag" and "-Tag" for starts and ends, "text:..." and so on.
class Recorder final : public MarkdownEventSink {
 public:
  void on_event(const MarkdownEvent& event) override {
    static constexpr const char* tags[] = {"Paragraph", "Heading",       "BlockQuote", "CodeBlock",
                                           "HtmlBlock", "List",          "Item",       "Table",
                                           "TableHead", "TableRow",      "TableCell",  "Emphasis",
                                           "Strong",    "Strikethrough", "Link",       "Image"};
    const std::string tag = tags[static_cast<int>(event.tag)];
    const std::string text(event.text);
    switch (event.kind) {
      case MarkdownEventKind::Start:
      case MarkdownEventKind::End: {
        std::string line = (event.kind == MarkdownEventKind::Start ? "+" : "-") + tag;
        if (!event.text.empty()) line += " " + text;
        if (!event.title.empty()) line += " \"" + std::string(event.title) + "\"";
        if (event.list_start) line += " " + std::to_string(*event.list_start);
        events.push_back(line);
        break;
      }
      case MarkdownEventKind::Text: events.push_back("text:" + text); break;
      case MarkdownEventKind::Code: events.push_back("code:" + text); break;
      case MarkdownEventKind::Html: events.push_back("html:" + text); break;
      case MarkdownEventKind::InlineHtml: events.push_back("inline-html:" + text); break;
      case MarkdownEventKind::SoftBreak: events.push_back("soft"); break;
      case MarkdownEventKind::HardBreak: events.push_back("hard"); break;
      case MarkdownEventKind::ThematicBreak: events.push_back("break"); break;
      case MarkdownEventKind::TaskMarker: events.push_back(event.checked ? "[x]" : "[ ]"); break;
    }
  }

  std::vector<std::string> events;
};

std::vector<std::string> events_of(std::string_view markdown, const MarkdownSyntax& syntax = {}) {
  Recorder recorder;
  EXPECT_EQ(read_markdown_events(markdown, syntax, recorder), "") << markdown;
  return recorder.events;
}

TEST(MarkdownEvents, ExtensionsBeyondTaskListsAreChosenByTheReader) {
  EXPECT_THAT(events_of("~~a~~"), ElementsAre("+Paragraph", "text:~~a~~", "-Paragraph"));
  EXPECT_THAT(
      events_of("~~a~~", {.strikethrough = true}),
      ElementsAre("+Paragraph", "+Strikethrough", "text:a", "-Strikethrough", "-Paragraph"));
  EXPECT_THAT(events_of("|h|\n|-|\n|c|"), ElementsAre("+Paragraph", "text:|h|", "soft", "text:|-|",
                                                      "soft", "text:|c|", "-Paragraph"));
  EXPECT_THAT(
      events_of("|h|\n|-|\n|c|", {.tables = true}),
      ElementsAre("+Table", "+TableHead", "+TableCell", "text:h", "-TableCell", "-TableHead",
                  "+TableRow", "+TableCell", "text:c", "-TableCell", "-TableRow", "-Table"));
}

TEST(MarkdownEvents, WhatBothReadersRelyOn) {
  struct Case {
    std::string markdown;
    std::vector<std::string> events;
  } cases[] = {
      {"[t](u \"ti\") <b>x</b>",
       {"+Paragraph", "+Link u \"ti\"", "text:t", "-Link u \"ti\"", "text: ", "inline-html:<b>",
        "text:x", "inline-html:</b>", "-Paragraph"}},
      {"<div>\nx\n</div>",
       {"+HtmlBlock", "html:<div>\n", "html:x\n", "html:</div>\n", "-HtmlBlock"}},
      {"a\n\n---", {"+Paragraph", "text:a", "-Paragraph", "break"}},
      // Tight: no paragraphs, the marker right after the item's start.
      {"- [x] a\n- b",
       {"+List", "+Item", "[x]", "text:a", "-Item", "+Item", "text:b", "-Item", "-List"}},
      // Loose: the marker just before the first text, inside the paragraph.
      {"3. [ ] a\n\n4. b",
       {"+List 3", "+Item", "+Paragraph", "[ ]", "text:a", "-Paragraph", "-Item", "+Item",
        "+Paragraph", "text:b", "-Paragraph", "-Item", "-List 3"}},
      {"```c++ x\nint\n```", {"+CodeBlock c++ x", "text:int\n", "-CodeBlock c++ x"}},
      {"a\xff", {"+Paragraph", "text:a\xEF\xBF\xBD", "-Paragraph"}},
      // References to U+FFFE and U+FFFF read as those characters, in the text, a destination and
      // a title alike.
      {"&#65534;[&#65535;](&#65534; \"&#65535;\")",
       {"+Paragraph", "text:\uFFFE", "+Link \uFFFE \"\uFFFF\"", "text:\uFFFF",
        "-Link \uFFFE \"\uFFFF\"", "-Paragraph"}},
      // Link reference definitions a paragraph starts with are no text, also in a tight item;
      // lines like one inside a paragraph are its text.
      {"[f]: u\na", {"+Paragraph", "text:a", "-Paragraph"}},
      {"- [f]: u\n  a", {"+List", "+Item", "text:a", "-Item", "-List"}},
      {"a\n[f]: u", {"+Paragraph", "text:a", "soft", "text:[f]: u", "-Paragraph"}},
  };
  for (const Case& c : cases) EXPECT_EQ(events_of(c.markdown), c.events) << c.markdown;
}

TEST(MarkdownEvents, TextPastTheMemoryBudgetIsLeftUnread) {
  Recorder recorder;
  EXPECT_EQ(read_markdown_events("a\nb\n", {.memory_budget = 0}, recorder), "a\nb\n");
  // Of the text as written, bytes that are no UTF-8 included.
  const std::string_view invalid = "a\xff\nb\n";
  EXPECT_EQ(read_markdown_events(invalid, {.memory_budget = 0}, recorder).data(), invalid.data());
  EXPECT_THAT(recorder.events, ::testing::IsEmpty());
}

// The budget counts the memory the parser holds, and what it frees while it reads is used again:
// a table whose rows are cut into many cells and then dropped stays far below what it has freed.
TEST(MarkdownEvents, MemoryTheParserFreesCountsOnceAgainstTheBudget) {
  struct Ignore final : MarkdownEventSink {
    void on_event(const MarkdownEvent&) override {}
  } ignore;
  std::string table = "| a | b |\n|---|---|\n";
  for (int row = 0; row < 2000; ++row) table += std::string(200, '|') + "\n";
  EXPECT_EQ(read_markdown_events(table, {.tables = true, .memory_budget = 8 << 20}, ignore), "");
}

// Text runs come with escapes and references resolved, a NUL or a byte that is no UTF-8 as
// U+FFFD, wherever emphasis, code spans, raw HTML, links and definitions leave them.
TEST(MarkdownEvents, TextIsReadAsItsCharacters) {
  struct Texts final : MarkdownEventSink {
    std::vector<std::string> texts;
    void on_event(const MarkdownEvent& event) override {
      if (event.kind == MarkdownEventKind::Text) texts.push_back(std::string(event.text));
    }
  };
  const struct {
    std::string markdown;
    std::vector<std::string> texts;
  } cases[] = {
      {"a \\| b &amp; *c*", {"a | b & ", "c"}},
      {"> x \\*\n> y \\*", {"x *", "y *"}},
      {"a\n  b \\*", {"a", "b *"}},
      {"- a\n  b *c* \\*\nlazy \\*", {"a", "b ", "c", " *", "lazy *"}},
      {"- [x] done \\_", {"done _"}},
      {"```\ncode\n```", {"code\n"}},
      {"**a*", {"*", "a"}},
      {"a **b* c", {"a *", "b", " c"}},
      {"*a** b", {"a", "* b"}},
      {"*b** _ &*c*a", {"b", "* _ &", "c", "a"}},
      {"*a***\\*\\* b", {"a", "**** b"}},
      {"\xc3 *x* ) &#10 \\*", {"\uFFFD ", "x", " ) &#10 *"}},
      {std::string("\0 *x* ) &#10 \\*", 15), {"\uFFFD ", "x", " ) &#10 *"}},
      // On a lazy line indented by one space.
      {"* a\n RR&R", {"a", "RR&R"}},
      {"`a\nb` \\*c", {" *c"}},
      {"x <a\nb> \\*c", {"x ", " *c"}},
      {"a\\\n`\n` \\*c", {"a", " *c"}},
      // A ">" opening the text of a later line is the text's own where no quote is around it.
      {"*<!--\n    >--> \\*c", {"*", " *c"}},
      {"> a <!--\n>     >--> \\*c", {"a ", " *c"}},
      {"a &#101;`", {"a e`"}},
      // A carriage return alone ends a line as a line feed does.
      {"a\\\rb \\*\rc \\*", {"a", "b *", "c *"}},
      {"[a](x \"t\nu\") \\*b\nc \\*d", {"a", " *b", "c *d"}},
      {"a\\\n*b* \\*c\\\nd\ne \\*f", {"a", "b", " *c", "d", "e *f"}},
      {"[a](x \"&#10;t\nu\")\nc \\*d", {"a", "c *d"}},
      {"abc\n<ps:>\nd \\*\n\ne", {"abc", "ps:", "d *", "e"}},
      {"x &#101; \t\ny", {"x e", "y"}},
      // Text after link reference definitions: a title over lines, a definition its title
      // leaves (the title is text), one after white space, in a quote.
      {"[f]: u \"t\nt\"\n [g]: <>\n  a &#101; \\*\nb \\*", {"a e *", "b *"}},
      {"[f]: u\n\"t\" \\*", {"\"t\" *"}},
      {"> [f]: u\n> a \\*", {"a *"}},
      // A destination may leave a parenthesis open and hold a form feed.
      {"[f]: (a(\fb\nc \\*", {"c *"}},
      // References the parser knows read as their characters, others as themselves.
      {"&aa;&copy;&#42;&#x2A; \\*", {"&aa;\u00A9** *"}},
  };
  for (const auto& c : cases) {
    Texts texts;
    read_markdown_events(c.markdown, {}, texts);
    EXPECT_EQ(texts.texts, c.texts) << c.markdown;
  }
}

}  // namespace
}  // namespace markdown
