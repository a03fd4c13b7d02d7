/*
 * Checks render_markdown end to end by dumping its styled lines as "{line style}: text{span
 * style}|text{span style}" strings and comparing them with expected dumps. Each test runs under
 * MdViewTest's private HOME, with a sink on the view's log. Table-driven tests cover blocks,
 * headings, inline styles, lists, task items, quotes, control characters and code blocks. Other
 * tests compare kept code blocks with a fresh TextWriter, read the captured warning and debug
 * lines, and feed in the hostile shapes. Those check that output stays proportional to input and
 * that nesting depth and parser memory are bounded.
 */
#include "gant/tui/md_view/render_markdown.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gant/tui/md_view/boxed_table.hpp"
#include "gant/tui/md_view/hostile_markdown_test_support.hpp"
#include "gant/tui/md_view/markdown_events.hpp"
#include "gant/tui/md_view/md_view_test_support.hpp"
#include "gant/tui/md_view/text_writer.hpp"

namespace gant::tui::md_view {
namespace {

using ::testing::ElementsAre;

// One expectation: a label printed on failure, the input, and the dumped lines it must render to.
// An empty list means nothing is drawn.
struct Case {
  const char* name;
  std::string markdown;
  std::vector<std::string> lines;
};

// Adds nothing to MdViewTest. Each test gets its own temporary HOME and a log sink that TearDown
// detaches, so logged() sees only that test's lines.
class RenderMarkdownTest : public MdViewTest {};

// EXPECT rather than ASSERT, so every failing case of a table is reported, each with its name and
// input.
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases)
    EXPECT_EQ(dump(render_markdown(c.markdown)), c.lines) << c.name << ":\n" << c.markdown;
}

// Blocks are separated by one empty "{}:" line. A rule between paragraphs still yields a single
// blank line, since it draws nothing itself.
TEST_F(RenderMarkdownTest, BlocksAndBlankLines) {
  expect_cases({
      {"empty", "", {}},
      {"blank lines only", "\n\n   \n", {}},
      {"heading then paragraph",
       "## H\nbody",
       {"{fg=Cyan +BOLD}: H{fg=Cyan +BOLD}", "{}:", "{}: body{}"}},
      {"two paragraphs", "a\n\nb", {"{}: a{}", "{}:", "{}: b{}"}},
      {"soft break", "a\nb", {"{}: a{}", "{}: b{}"}},
      {"hard break", "a  \nb", {"{}: a{}", "{}: b{}"}},
      {"rule draws nothing", "a\n\n---\n\nb", {"{}: a{}", "{}:", "{}: b{}"}},
      {"html block shows as text",
       "<div>\nx\n</div>\n\nb",
       {"{}: <div>{}", "{}: x{}", "{}: </div>{}", "{}:", "{}: b{}"}},
      {"html block in a list item", "- <div>x</div>", {"{}: • {}|<div>x</div>{}"}},
      {"image shows its text", "![alt](p.png)", {"{}: alt{}"}},
      {"inline html shows as text",
       "List<String> and <br>",
       {"{}: List{}|<String>{}| and {}|<br>{}"}},
      {"unsupported syntax stays text", "a[^1] $x$", {"{}: a[^1] $x${}"}},
  });
}

// Levels 1 to 6 map to White, Cyan, Green, Yellow, Magenta and Blue, all bold. The style is set on
// the line as well as on the span.
TEST_F(RenderMarkdownTest, EveryHeadingLevelHasItsOwnColour) {
  expect_cases({
      {"level 1", "# T", {"{fg=White +BOLD}: T{fg=White +BOLD}"}},
      {"level 2", "## T", {"{fg=Cyan +BOLD}: T{fg=Cyan +BOLD}"}},
      {"level 3", "### T", {"{fg=Green +BOLD}: T{fg=Green +BOLD}"}},
      {"level 4", "#### T", {"{fg=Yellow +BOLD}: T{fg=Yellow +BOLD}"}},
      {"level 5", "##### T", {"{fg=Magenta +BOLD}: T{fg=Magenta +BOLD}"}},
      {"level 6", "###### T", {"{fg=Blue +BOLD}: T{fg=Blue +BOLD}"}},
  });
}

// Nested emphasis merges: inside ** the * adds ITALIC to BOLD rather than replacing it, while a
// code span takes its own fixed style. A link shows its text, then the URL in parentheses, with
// only the URL underlined.
TEST_F(RenderMarkdownTest, InlineStyles) {
  expect_cases({
      {"emphasis stacks", "**a *b*** c", {"{}: a {+BOLD}|b{+BOLD|ITALIC}| c{}"}},
      {"strikethrough", "~~s~~", {"{}: s{+CROSSED_OUT}"}},
      {"code span ignores emphasis", "*a `x`*", {"{}: a {+ITALIC}|x{fg=Gray bg=Black +BOLD}"}},
      {"link", "[t](u)", {"{}: t{}| ({}|u{fg=Blue +UNDERLINED}|){}"}},
      {"link in heading takes the heading colour",
       "# [t](u)",
       {"{fg=White +BOLD}: t{fg=White +BOLD}| ({fg=White +BOLD}|u{fg=White "
        "+BOLD|UNDERLINED}|){fg=White +BOLD}"}},
      {"autolink shows the address twice",
       "<http://a.b>",
       {"{}: http://a.b{}| ({}|http://a.b{fg=Blue +UNDERLINED}|){}"}},
      {"entities decoded", "a &amp; b", {"{}: a & b{}"}},
  });
}

// Ordered markers count up from the first item's number, whatever later items say. Nested items
// indent four columns per level, and a loose list gets no blank lines between items.
TEST_F(RenderMarkdownTest, Lists) {
  expect_cases({
      {"bullets between paragraphs",
       "P\n\n- x\n- y\n\nQ",
       {"{}: P{}", "{}:", "{}: \u2022 {}|x{}", "{}: \u2022 {}|y{}", "{}:", "{}: Q{}"}},
      {"all ones count up",
       "1. a\n1. b",
       {"{}: 1. {fg=LightBlue}|a{}", "{}: 2. {fg=LightBlue}|b{}"}},
      {"start number", "7. a", {"{}: 7. {fg=LightBlue}|a{}"}},
      {"two-digit number widens the field", "10. a", {"{}: 10. {fg=LightBlue}|a{}"}},
      {"nested depths",
       "- x\n  1. a\n     - b\n- y",
       {"{}: \u2022 {}|x{}", "{}:     1. {fg=LightBlue}|a{}", "{}:         \u2022 {}|b{}",
        "{}: \u2022 {}|y{}"}},
      {"loose list has no blank lines", "- a\n\n- b", {"{}: \u2022 {}|a{}", "{}: \u2022 {}|b{}"}},
      {"empty item keeps its prefix", "-\n- b", {"{}: \u2022 {}", "{}: \u2022 {}|b{}"}},
  });
}

// Checked items draw ◉ and cross out their own text plus every line nested under them; unchecked
// items draw ○. A plain bullet is expected both in the loose-list case and where [x] comes later
// in the text.
TEST_F(RenderMarkdownTest, TaskItems) {
  expect_cases({
      {"checked", "- [x] done", {"{}: \u25C9 {}|done{+CROSSED_OUT}"}},
      {"unchecked", "- [ ] open", {"{}: \u25CB {}|open{}"}},
      {"deeper", "- a\n  - [x] b", {"{}: \u2022 {}|a{}", "{}:     \u25C9 {}|b{+CROSSED_OUT}"}},
      {"marker after a paragraph start is ignored",
       "- [x] a\n\n- b",
       {"{}: \u2022 {}|a{}", "{}: \u2022 {}|b{}"}},
      // Leaving the nested item must not leave the outer item's crossing out behind.
      {"checked item with nested items",
       "- [x] done\n  - child\n- [ ] open\n\nafter",
       {"{}: \u25C9 {}|done{+CROSSED_OUT}",
        "{+CROSSED_OUT}:     \u2022 {+CROSSED_OUT}|child{+CROSSED_OUT}", "{}: \u25CB {}|open{}",
        "{}:", "{}: after{}"}},
      {"checked item inside checked item",
       "- [x] a\n  - [x] b\n\nafter",
       {"{}: \u25C9 {}|a{+CROSSED_OUT}",
        "{+CROSSED_OUT}:     \u25C9 {+CROSSED_OUT}|b{+CROSSED_OUT}", "{}:", "{}: after{}"}},
      {"a later [x] does not check the item",
       "- [ ] use [x] here",
       {"{}: \u25CB {}|use [x] here{}"}},
      // Items without a paragraph of their own still carry their marker.
      {"empty unchecked item", "- [ ] ", {"{}: \u25CB {}"}},
      {"empty checked item in an ordered list",
       "1. [x] \n2. b",
       {"{}: \u25C9 {}", "{}: 1. {fg=LightBlue}|b{}"}},
      {"child of an empty checked item",
       "- [x] \n  - child",
       {"{}: \u25C9 {}", "{+CROSSED_OUT}:     \u2022 {+CROSSED_OUT}|child{+CROSSED_OUT}"}},
  });
}

// A quote in a list item is drawn on lines of its own with its prefix, as elsewhere, not run
// into the item's line.
TEST_F(RenderMarkdownTest, QuoteInAListItemStartsItsOwnLine) {
  // The quote lines take the quote's green line style and "> " prefix with no list indent, and the
  // item's own line ends before them.
  expect_cases({
      {"tight item", "* a\n  > b", {"{}: \u2022 {}|a{}", "{fg=Green}: > {}| {}|b{fg=Green}"}},
      {"task item",
       "- [ ] a\n  > b\n- c",
       {"{}: \u25CB {}|a{}", "{fg=Green}: > {}| {}|b{fg=Green}", "{}: \u2022 {}|c{}"}},
      {"loose item, text after",
       "- a\n\n  > b\n\n  c",
       {"{}: \u2022 {}|a{}", "{}:", "{fg=Green}: > {}| {}|b{fg=Green}", "{}:", "{}: c{}"}},
  });
}

// Tabs reach the next stop of four columns, a line feed in text starts a line, and other control
// characters show as a space: none glues the words around it.
TEST_F(RenderMarkdownTest, ControlCharactersKeepWordsApart) {
  // Worked tab stops: in "ab\tc" the tab puts c at column 4 (two spaces), and the &#9; after c
  // reaches column 8 (three spaces). In the table cell, "a\tb" puts b at column 4 ("a   b").
  expect_cases({
      {"tab in a code block", "```\nfoo\tbaz\n\tx\n```", {"{}: foo baz{}", "{}:     x{}"}},
      {"tab in text", "ab\tc&#9;d", {"{}: ab  c   d{}"}},
      {"tab after a prefix", "- a\tb", {"{}: \u2022 {}|a b{}"}},
      {"line feed reference", "a&#10;b", {"{}: a{}", "{}: b{}"}},
      {"control characters",
       "a&#1;b\x7f"
       "c",
       {"{}: a b c{}"}},
      {"in a table cell",
       "| a&#9;b |\n|---|",
       {"{+DIM}: \u250C{}|\u2500\u2500\u2500\u2500\u2500\u2500\u2500{}|\u2510{}",
        "{+DIM}: \u2502{}| {+BOLD|DIM}|a   b{+BOLD|DIM}| {+BOLD|DIM}|\u2502{}",
        "{+DIM}: \u2514{}|\u2500\u2500\u2500\u2500\u2500\u2500\u2500{}|\u2518{}"}},
  });
}

// Each quote level adds one "> " span, and a single " " span comes before the text. A heading
// inside replaces the green line style with its own.
TEST_F(RenderMarkdownTest, BlockQuotes) {
  expect_cases({
      {"one line", "> q", {"{fg=Green}: > {}| {}|q{fg=Green}"}},
      {"two paragraphs",
       "> a\n>\n> b",
       {"{fg=Green}: > {}| {}|a{fg=Green}", "{fg=Green}: > {}| {}",
        "{fg=Green}: > {}| {}|b{fg=Green}"}},
      {"nested", "> > q", {"{fg=Green}: > {}|> {}| {}|q{fg=Green}"}},
      {"list inside",
       "> - a\n\nafter",
       {"{fg=Green}: > {}| {}|\u2022 {fg=Green}|a{fg=Green}", "{}:", "{}: after{}"}},
      {"heading inside takes its own style",
       "> # H",
       {"{fg=White +BOLD}: > {}| {}|H{fg=White +BOLD}"}},
  });
}

// A code block inside a quote keeps the "> " prefix but drops the quote's green. Without a known
// grammar, each source line becomes one plain span.
TEST_F(RenderMarkdownTest, CodeBlocks) {
  // dump_themed folds every run of theme-coloured spans into one "{theme}" piece. So highlighted
  // "x = 1" matches however the grammar cuts it.
  const std::string x_is_1 = "x = 1{theme}";
  const Case cases[] = {
      {"first in the document", "```python\nx = 1\n```", {"{}: " + x_is_1}},
      {"one blank line around it",
       "p\n\n```python\nx = 1\n```\nafter",
       {"{}: p{}", "{}:", "{}: " + x_is_1, "{}:", "{}: after{}"}},
      {"empty code line", "```py\na\n\nb\n```", {"{}: a{theme}", "{}:", "{}: b{theme}"}},
      {"in a quote without the quote's colour",
       "> ```python\n> x = 1\n> ```",
       {"{}: > {}| {}|" + x_is_1}},
      {"under a heading style",
       "# H\n```python\nx = 1\n```",
       {"{fg=White +BOLD}: H{fg=White +BOLD}", "{}:", "{}: " + x_is_1}},
      {"without a grammar: one plain line per source line",
       "p\n\n```\nplain\n  two\n```\nafter",
       {"{}: p{}", "{}:", "{}: plain{}", "{}:   two{}", "{}:", "{}: after{}"}},
      {"unknown language", "```nosuchlang\n*x*\n```", {"{}: *x*{}"}},
      {"indented", "    a\n    b", {"{}: a{}", "{}: b{}"}},
      {"empty block", "```\n```\nafter", {"{}: after{}"}},
      {"in a list item", "- ```\n  a\n  ```", {"{}: \u2022 {}", "{}:", "{}: a{}"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dump_themed(render_markdown(c.markdown)), c.lines) << c.name << ":\n" << c.markdown;
  }
}

// Code blocks are kept from one rendering for the next: what is kept must serve only a block of
// the same language and text, whatever surrounds it.
TEST_F(RenderMarkdownTest, KeptCodeBlocksRenderAsAFreshWriterDoes) {
  // Uses a TextWriter of its own, without the thread-local cache render_markdown keeps, as the
  // reference each cached rendering must equal.
  const auto fresh = [](std::string_view markdown) {
    TextWriter writer;
    read_markdown_events(markdown, writer);
    return writer.take_text();
  };
  // The texts differ only in the language token, its case, the surroundings, or an unclosed
  // docstring before the same line. Any of these must change the output without being masked by a
  // kept block.
  const std::string texts[] = {
      "```python\ndef x\n```",
      "```python\ndef y\n```",
      "```cpp\ndef y\n```",
      "```CPP\ndef y\n```",
      "> ```cpp\n> def y\n> ```",
      "# H\n```cpp\ndef y\n```\n\n- ```cpp\n  def y\n  ```",
      "```python\n\"\"\"doc\ndef y\n```\n\n```python\ndef y\n```",
      "```python\ndef y\n```\n\n```python\n\"\"\"doc\ndef y\n```",
      "```python\ndef y\n```\n\n```\ndef y\n```",
  };
  // Texts are rendered one after another on this thread, so blocks kept from earlier texts are
  // present when later ones render.
  for (const std::string& text : texts)
    EXPECT_EQ(dump(render_markdown(text)), dump(fresh(text))) << text;
}

// The fenced block without a language, the indented block and "No Such Lang" each warn, with the
// token after the colon; the first two have an empty token. Only python is found and logged at
// debug.
TEST_F(RenderMarkdownTest, LogsTheGrammarOfEachCodeBlock) {
  render_markdown("```python\nx\n```\n\n```\ny\n```\n\n    z\n\n```No Such Lang\nw\n```");
  EXPECT_THAT(logged("warning"), ElementsAre("Could not find syntax for code block: ",
                                             "Could not find syntax for code block: ",
                                             "Could not find syntax for code block: No Such Lang"));
  EXPECT_THAT(logged("debug"), ::testing::Contains("Starting code block with syntax: python"));
}

// Only the image and the rule warn. The HTML block and inline HTML are shown as text and log
// nothing at warning level.
TEST_F(RenderMarkdownTest, LogsWhatItDoesNotDraw) {
  render_markdown("![alt](p.png)\n\n---\n\n<div>\nx\n</div>\n\na <b>c</b>");
  EXPECT_THAT(logged("warning"), ElementsAre("Image not yet supported", "Rule not yet supported"));
  EXPECT_EQ(logged("debug").front(), "Running text writer");
}

// After each push the whole style stack is logged. The nested italic therefore appears as a second
// entry, BOLD|ITALIC, beside the first.
TEST_F(RenderMarkdownTest, LogsInlineStylePushes) {
  render_markdown("**a *b***");
  EXPECT_THAT(logged("debug"),
              ElementsAre("Running text writer", "Pushed inline style: +BOLD",
                          "Current inline styles: [{+BOLD}]", "Pushed inline style: +BOLD|ITALIC",
                          "Current inline styles: [{+BOLD}, {+BOLD|ITALIC}]"));
}

// Overwriting the input after rendering must leave the output unchanged, so the spans cannot refer
// to the input's bytes.
TEST_F(RenderMarkdownTest, SpansOwnTheirText) {
  std::string markdown = "# Title\n\ntext";
  const StyledText text = render_markdown(markdown);
  markdown.assign(markdown.size(), 'z');
  EXPECT_THAT(dump(text),
              ElementsAre("{fg=White +BOLD}: Title{fg=White +BOLD}", "{}:", "{}: text{}"));
}

// Total span count and total bytes of span text over all lines of a rendering, used to bound
// output size.
struct TextSize {
  std::size_t spans = 0;
  std::size_t bytes = 0;
};

TextSize size_of(const StyledText& text) {
  TextSize size;
  for (const StyledLine& line : text.lines) {
    size.spans += line.spans.size();
    for (const StyledSpan& span : line.spans) size.bytes += span.content.size();
  }
  return size;
}

// Shapes whose drawing once grew with the square of their size: what they draw stays within a
// fixed multiple of the input, and one table's bounded size.
TEST_F(RenderMarkdownTest, PathologicalShapesStayProportional) {
  // Inputs of 8 KiB and 40 KiB. The bounds are linear in input size plus a fixed allowance per
  // table cell, so growth with the square would exceed them at the larger size.
  for (const std::size_t input : {8U << 10, 40U << 10}) {
    // wide_table_markdown(8192) gives 8192*45/100/4 = 921 columns, so 1842-byte header and
    // delimiter lines, followed by one-word rows up to 8192 bytes.
    for (const std::string& markdown :
         {wide_table_markdown(input), deep_quote_markdown(input), nested_list_markdown(input),
          nested_list_markdown(input, "1. ")}) {
      const TextSize size = size_of(render_markdown(markdown));
      // A table may draw up to kMaxTableCells cells whatever its size.
      EXPECT_LE(size.spans, 20 * markdown.size() + 8 * kMaxTableCells) << markdown.substr(0, 20);
      EXPECT_LE(size.bytes, 40 * markdown.size() + 24 * kMaxTableCells) << markdown.substr(0, 20);
    }
  }
}

// deep_quote_markdown(2000) nests 2000/4 = 500 quotes. Every line, including the lazy
// continuations, must carry exactly kMaxNestingDepth "> " spans.
TEST_F(RenderMarkdownTest, NestingDeeperThanTheBoundIsDrawnAtTheBound) {
  const StyledText quote = render_markdown(deep_quote_markdown(2000));
  ASSERT_GT(quote.lines.size(), 2U);
  for (const StyledLine& line : quote.lines) {
    ASSERT_EQ(line.spans.size(), kMaxNestingDepth + 2);  // the prefixes, " " and the text
    EXPECT_EQ(line.spans[kMaxNestingDepth - 1].content, "> ");
    EXPECT_EQ(line.spans[kMaxNestingDepth].content, " ");
  }
  // nested_list_markdown(2000) opens 999 "- " items on one line. The bullet lands at depth 64: 63
  // levels of four columns, 252 spaces, then "• ".
  const StyledText list = render_markdown(nested_list_markdown(2000));
  EXPECT_EQ(list.lines.back().spans.front().content,
            std::string(kMaxNestingDepth * 4 - 4, ' ') + "\u2022 ");
  EXPECT_EQ(list.lines.back().spans.back().content, "x");
}

// A table whose rows lack nearly all their cells needs the parser to make each missing cell; past
// what the parser may hold, the rest of the text is shown as plain lines.
TEST_F(RenderMarkdownTest, TextPastTheParsersMemoryIsPlain) {
  // 16000 bytes give 16000*45/100/4 = 1800 columns over about 4400 one-word rows, and 300 more
  // rows push the text further past the parser's budget.
  std::string markdown = wide_table_markdown(16000);
  for (int i = 0; i < 300; ++i) markdown += "w\n";
  markdown += "last *line*";
  const StyledText text = render_markdown(markdown);
  // "*line*" keeps its asterisks, which shows the last line was read as plain text and not parsed
  // as emphasis.
  EXPECT_EQ(dump_line(text.lines.back()), "{}: last *line*{}");
  EXPECT_THAT(logged("warning"),
              ElementsAre("Markdown too large to lay out whole: the rest is shown as plain text"));
}

}  // namespace
}  // namespace gant::tui::md_view
