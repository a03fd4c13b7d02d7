#include "welk_core/prose/markdown_syntax.hpp"

#include <string>

#include <gtest/gtest.h>

#include "markdown/markdown_events.hpp"

namespace welk_core::prose {
namespace {

// The raw HTML the parser reads at the start of the paragraph's text after "x ", if any.
std::string parsed_raw_html(const std::string& markdown) {
  struct FirstHtml final : markdown::MarkdownEventSink {
    std::string html;
    bool found = false;
    void on_event(const markdown::MarkdownEvent& event) override {
      if (found || event.kind != markdown::MarkdownEventKind::InlineHtml) return;
      html = event.text;
      found = true;
    }
  } first;
  markdown::read_markdown_events("x " + markdown, {}, first);
  return first.found && markdown.starts_with(first.html) ? first.html : "";
}

// The writer decides from it where markup it must not escape runs: a guess that differs from the
// parser's escapes raw HTML or leaves text bare.
TEST(MarkdownSyntax, RawHtmlEndsWhereTheParserEndsIt) {
  for (const std::string markdown :
       {// Comments: not "<!-->" nor "<!--->", no "--" inside.
        "<!-- a - b --> y", "<!----> y", "<!--> y", "<!---> y", "<!-- a -- b --> y", "<!-- a --->",
        "<!--a\nb--> y",
        // A processing instruction: "?" and the character after it are taken as a pair.
        "<?a?b?> y", "<?\?> y", "<?\?\?> y", "<?a?\?> y", "<?\?\?>\n?> y", "<?>",
        // CDATA likewise with "]" and "]]".
        "<![CDATA[a]]> y", "<![CDATA[a]]]> y", "<![CDATA[a]b]]> y",
        // A declaration needs white space after its name.
        "<!A b> y", "<!A> y", "<!AB\nc> y",
        // Tags, their attributes separated by any white space.
        "<a b=c> y", "<a\vb=1> y", "<a b=c\f> y", "<a b='>'> y", "<a b=> y", "</a\t> y",
        "<a b c=\"d\"/> y", "<a_b> y"}) {
    const std::size_t end = raw_html_end(markdown, 0);
    EXPECT_EQ(markdown.substr(0, end), parsed_raw_html(markdown)) << markdown;
  }
}

}  // namespace
}  // namespace welk_core::prose
