#include "welk_core/prose/markdown_to_document.hpp"

#include <gtest/gtest.h>

#include <random>

#include <nlohmann/json.hpp>

#include "welk_core/prose/document_json.hpp"
#include "welk_core/prose/document_to_markdown.hpp"

namespace welk_core::prose {
namespace {

// The blocks of the converted page as compact JSON, keys in written order.
std::string blocks_of(std::string_view markdown) {
  const DocumentContent document = markdown_to_document(markdown);
  EXPECT_EQ(document.type, "page");
  return nlohmann::ordered_json::parse(serialize_document(document))["document"]["children"].dump();
}

std::string p(std::string_view type, std::string_view text, std::string_view extra = "") {
  return std::string(R"({"type":")") + std::string(type) + R"(","data":{"delta":[{"insert":)" +
         nlohmann::json(std::string(text)).dump() + "}]" + std::string(extra) + "}}";
}

std::string list(std::initializer_list<std::string> blocks) {
  std::string out = "[";
  for (const auto& b : blocks) out += (out.size() > 1 ? "," : "") + b;
  return out + "]";
}

struct Case {
  const char* markdown;
  std::string blocks;
};

TEST(MarkdownToDocument, ConvertsEveryConstruct) {
  const Case cases[] = {
      {"", "[]"},
      {"\n\n  \n", "[]"},
      {"Hello *world* and `x`", list({p("paragraph", "Hello *world* and `x`")})},
      // Inline code keeps its backquotes and edge spaces: the span is fenced to read back whole.
      {"Use ``a`b`` and ``` x``y ```", list({p("paragraph", "Use ``a`b`` and ```x``y```")})},
      {"`` `tick` ``", list({p("paragraph", "`` `tick` ``")})},
      {"`  pad  ` and ` ` and ``a ``", list({p("paragraph", "`  pad  ` and ` ` and `a `")})},
      {"_a_ and __b__", list({p("paragraph", "*a* and **b**")})},
      {"a\nb", list({p("paragraph", "a\nb")})},
      {"a  \nb", list({p("paragraph", "a\nb")})},
      {"# T", list({p("heading1", "T")})},
      {"T\n===", list({p("heading1", "T")})},
      {"###### six", list({p("heading6", "six")})},
      {"#", "[]"},
      {"> a\n>\n> b", list({p("quote", "a"), p("quote", "b")})},
      {"> a\n> > b\n>\n> c", list({p("quote", "a"), p("quote", "b"), p("paragraph", "c")})},
      {"```diff\nx = 1\n```", list({p("code", "x = 1", R"(,"language":"diff")")})},
      {"```diff title\nx\n```", list({p("code", "x", R"(,"language":"diff title")")})},
      {"```\n```", list({p("code", "")})},
      {"```\n  a\n\n\tb\n```", list({p("code", "  a\n\n\tb")})},
      {"    indented\n", list({p("code", "indented")})},
      {"- a\n- b", list({p("bullet_list", "a"), p("bullet_list", "b")})},
      {"- a\n\n- b", list({p("bullet_list", "a"), p("bullet_list", "b")})},
      // Paragraphs of one item stay apart instead of running together.
      {"- a\n\n  b\n\n  c", list({p("bullet_list", "a\nb\nc")})},
      {"1. a\n\n   b\n2. c", list({p("ordered_list", "a\nb", R"(,"order":1)"), p("ordered_list", "c", R"(,"order":2)")})},
      {"3. a\n4. b", list({p("ordered_list", "a", R"(,"order":3)"), p("ordered_list", "b", R"(,"order":4)")})},
      {"1. a\n1. b", list({p("ordered_list", "a", R"(,"order":1)"), p("ordered_list", "b", R"(,"order":2)")})},
      {"- [ ] a\n- [x] b\n- [X] c",
       list({p("todo_list", "a", R"(,"checked":false)"), p("todo_list", "b", R"(,"checked":true)"),
             p("todo_list", "c", R"(,"checked":true)")})},
      {"1. [x] a\n2. b", list({p("todo_list", "a", R"(,"checked":true)"), p("ordered_list", "b", R"(,"order":2)")})},
      {"-", list({p("bullet_list", "")})},
      {"a\n\n---\n\nb", list({p("paragraph", "a"), R"({"type":"divider"})", p("paragraph", "b")})},
      {"a\n---", list({p("heading2", "a")})},
      {"![logo](a.png)", list({p("paragraph", "![image](a.png)")})},
      {"![](<>)", "[]"},
      {"- ![logo](a.png) text", list({p("paragraph", "![image](a.png)"), p("bullet_list", "text")})},
      {"<div>\nhi\n</div>", "[]"},
      {"a <b>c</b>", list({p("paragraph", "a c")})},
      {"~~x~~", list({p("paragraph", "~~x~~")})},
      {"| a | b |\n|---|---|\n| 1 | 2 |", list({p("paragraph", "| a | b |\n|---|---|\n| 1 | 2 |")})},
      {"a &amp; \\*b\\*", list({p("paragraph", "a & *b*")})},
  };
  for (const Case& c : cases) EXPECT_EQ(blocks_of(c.markdown), c.blocks) << c.markdown;
}

// Text before a nested block or an image stays in the document, in the block it was written in.
TEST(MarkdownToDocument, KeepsTextWrittenBeforeANestedBlockOrImage) {
  const Case cases[] = {
      {"- parent\n  - child", list({p("bullet_list", "parent"), p("bullet_list", "child")})},
      {"1. parent\n   - child\n2. next",
       list({p("ordered_list", "parent", R"(,"order":1)"), p("bullet_list", "child"),
             p("ordered_list", "next", R"(,"order":2)")})},
      {"- [x] parent\n  1. child",
       list({p("todo_list", "parent", R"(,"checked":true)"), p("ordered_list", "child", R"(,"order":1)")})},
      {"- parent\n  - child\n\n  tail", list({p("bullet_list", "parent"), p("bullet_list", "child"), p("paragraph", "tail")})},
      {"- item\n  ```\n  x\n  ```", list({p("bullet_list", "item"), p("code", "x")})},
      {"- item\n\n  ---", list({p("bullet_list", "item"), R"({"type":"divider"})"})},
      {"See ![x](a) here", list({p("paragraph", "See"), p("paragraph", "![image](a)"), p("paragraph", "here")})},
      {"> See ![x](a) here", list({p("quote", "See"), p("paragraph", "![image](a)"), p("quote", "here")})},
      {"# See ![x](a) here", list({p("heading1", "See"), p("paragraph", "![image](a)"), p("heading1", "here")})},
      {"- See ![x](a) here", list({p("bullet_list", "See"), p("paragraph", "![image](a)"), p("paragraph", "here")})},
      {"- > See ![x](a) here",
       list({p("quote", "See"), p("paragraph", "![image](a)"), p("quote", "here"), p("bullet_list", "")})},
      {"> - item\n>   > quoted\n>   - child",
       list({p("bullet_list", "item"), p("quote", "quoted"), p("bullet_list", "child")})},
  };
  for (const Case& c : cases) EXPECT_EQ(blocks_of(c.markdown), c.blocks) << c.markdown;
}

// A link is written into the text as Markdown that reads back as the same link, the way
// emphasis keeps its markers; so is the destination of an image.
TEST(MarkdownToDocument, LinksKeepTheirDestination) {
  const struct {
    const char* markdown;
    const char* text;
  } cases[] = {
      {"See [the site](u) now", "See [the site](u) now"},
      {"[**b**](http://x.y/?a=1&b=2)", "[**b**](http://x.y/?a=1&b=2)"},
      {"[a](u \"title\")", "[a](u \"title\")"},
      {R"md([a](u 'it\'s'))md", R"md([a](u "it's"))md"},
      {R"md([a](u (say "\\")))md", R"md([a](u "say \"\\\""))md"},
      {"[a](u \"&amp;copy;\")", "[a](u \"&amp;copy;\")"},
      {"[a](<> \"t\")", "[a](<> \"t\")"},
      {"[a](u \"two\nlines\")", "[a](u \"two\nlines\")"},
      {"[a][r]\n\n[r]: /url \"t\"", "[a](/url \"t\")"},
      {"[https://x.y](https://x.y \"t\")", "[https://x.y](https://x.y \"t\")"},
      {"[a][r]\n\n[r]: /url", "[a](/url)"},
      {"[x]()", "[x]()"},
      {"[a](<b c>)", "[a](<b c>)"},
      {"[a](b\\)c)", "[a](b\\)c)"},
      {"[w](https://w.org/Foo_(bar))", "[w](https://w.org/Foo_(bar))"},
      {"[a](x\\\\y)", "[a](x\\\\y)"},
      {"[a](x&amp;amp;y)", "[a](x&amp;amp;y)"},
      {"[a](<b \\<c>)", "[a](<b \\<c>)"},
      {"<https://x.y/a_b*c*>", "<https://x.y/a_b*c*>"},
      {"[https://x.y](https://x.y)", "<https://x.y>"},
      {"<a@b.c>", "[a@b.c](mailto:a@b.c)"},
      {"[![logo](src.png)](href)", "[![image](src.png)](href)"},
      {"![a [b](c)](d)", "![image](d)"},
      {"![x](<a b.png>)", "![image](<a b.png>)"},
  };
  for (const auto& c : cases) {
    const std::string blocks = blocks_of(c.markdown);
    EXPECT_EQ(blocks, list({p("paragraph", c.text)})) << c.markdown;
    EXPECT_EQ(blocks_of(c.text), blocks) << c.markdown;
  }
}

TEST(MarkdownToDocument, InvalidUtf8BecomesReplacementCharacter) {
  EXPECT_EQ(blocks_of("a\xff" "b\n\n- \xc3"), list({p("paragraph", "a\xEF\xBF\xBD" "b"), p("bullet_list", "\xEF\xBF\xBD")}));
}

// Markdown -> document -> Markdown -> document gives the same stored text.
TEST(MarkdownToDocument, RoundTripsThroughMarkdown) {
  const char* corpus[] = {
      "# Title\n\nA paragraph with *em*, **strong**, `code` and a [link](https://x.y/a_b).\n\n"
      "- bullet\n- [ ] open task\n- [x] done task\n1. one\n2. two\n\n"
      "```rust\nfn main() {}\n```\n\n---\n\n![alt](pic.png)\n\n> quoted\n> lines\n",
      "- parent\n  - child\n    - grandchild\n  - sibling\n- next\n",
      "3. start\n   - nested\n4. four\n",
      "```\nuse ``` inside\nand ```` four\n```\n\nText ![x](a.png) around\n",
      "~~~\n`one` and ``two``\n~~~\n",
      "Inline ``a`b``, `` `tick` `` and `  pad  `\n",
      "## Heading two\n\n### Three with `code`\n\nSee [a](b) and ![c](d) here.\n",
      "- [x] task with [link](u)\n  - child\n\n  tail text\n",
      "- first paragraph\n\n  second paragraph\n- next\n",
      "Two lines\nof heading\n---\n\nAnd one\nmore\n===\n",
      "~~~ weird`lang\n```\n~~~\n\n[badge ![b](b.svg)](<a b>) and <https://x.y>\n",
  };
  for (const char* markdown : corpus) {
    const std::string first = serialize_document(markdown_to_document(markdown));
    const std::string written = document_to_markdown(DocumentWrapper{markdown_to_document(markdown)});
    EXPECT_EQ(serialize_document(markdown_to_document(written)), first) << markdown << "\n----\n" << written;
  }
}

std::string save_and_load(const DocumentContent& document) {
  return document_to_markdown(DocumentWrapper{document});
}

// Text the user escaped is stored as the characters themselves; writing it back must keep them
// from being read as markup on the next load, while text without markup characters is written
// as it stands.
TEST(MarkdownToDocument, EscapedTextSurvivesSaveAndLoad) {
  const Case cases[] = {
      {"\\<div>\nhello", list({p("paragraph", "<div>\nhello")})},
      {"\\![alt](u)", list({p("paragraph", "![alt](u)")})},
      {"&amp;copy;", list({p("paragraph", "&copy;")})},
      {"a \\<b>x", list({p("paragraph", "a <b>x")})},
      {"- \\[x] done", list({p("bullet_list", "[x] done")})},
      {"2\\. two", list({p("paragraph", "2. two")})},
      {"3\\) three", list({p("paragraph", "3) three")})},
      {"\\# no heading\n\\> no quote\n\\- no item", list({p("paragraph", "# no heading\n> no quote\n- no item")})},
      {"\\_not emphasis\\_ and snake_case", list({p("paragraph", "_not emphasis_ and snake_case")})},
      {"a\\\\*b*", list({p("paragraph", "a\\*b*")})},
      {"\\[ref]: /url", list({p("paragraph", "[ref]: /url")})},
      {"line\n\\===", list({p("paragraph", "line\n===")})},
      {"> \\- quoted &lt;b&gt;", list({p("quote", "- quoted <b>")})},
      {"# \\# hash &amp;amp;", list({p("heading1", "# hash &amp;")})},
      {"1. \\[ ] \\*", list({p("ordered_list", "[ ] *", R"(,"order":1)")})},
  };
  for (const Case& c : cases) {
    const DocumentContent loaded = markdown_to_document(c.markdown);
    EXPECT_EQ(blocks_of(c.markdown), c.blocks) << c.markdown;
    const DocumentContent once = markdown_to_document(save_and_load(loaded));
    EXPECT_EQ(once, loaded) << c.markdown << "\n----\n" << save_and_load(loaded);
    EXPECT_EQ(markdown_to_document(save_and_load(once)), loaded) << c.markdown;
  }
  const char* as_it_stands = "Hello *world* and `x`, snake_case, 1.5 & [a](b) <https://x.y>\n";
  EXPECT_EQ(save_and_load(markdown_to_document(as_it_stands)), as_it_stands);
}

// Blocks read from generated Markdown full of markup characters, escapes and entities: each,
// written as Markdown and read again, gives the same block. (Blocks one at a time: nesting of
// lists is not kept by the flat document, so a whole document need not come back the same.)
TEST(MarkdownToDocument, BlocksAreStableThroughMarkdown) {
  const std::string_view pieces[] = {
      "a",    "word", " ",    "\n",   "\n\n", "\t",    "\\",  "\\<",  "<",    ">",     "<div>", "<b>",
      "&amp;", "&copy;", "&#35;", "&",   "!",    "[",     "]",     "(",     ")",     "[x] ", "[ ] ", "*",
      "**",   "_",    "__",   "`",    "``",   "# ",    "#",     "- ",    "+ ",    "* ",    "1. ",  "2) ",
      "---",  "===",  "~~~",  "```",  "  ",   "|",     ":",     "\\*",  "\\_",  "\\[",  "\\`", "\\#",
      "\\!",  "\\&",  "é",    "x_y",  "> ",   "    ",  "[a]: u", "](u)",  "<a:b>",
  };
  std::mt19937 random(19);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 24);
  for (int n = 0; n < 5000; ++n) {
    std::string markdown;
    for (int i = length(random); i > 0; --i) markdown += pieces[piece(random)];
    for (const Block& block : markdown_to_document(markdown).children) {
      const DocumentContent alone{"page", {block}};
      const std::string written = save_and_load(alone);
      ASSERT_EQ(serialize_document(markdown_to_document(written)), serialize_document(alone))
          << markdown << "\n----\n" << written;
    }
  }
}

}  // namespace
}  // namespace welk_core::prose
