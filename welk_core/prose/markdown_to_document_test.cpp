#include "welk_core/prose/markdown_to_document.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <random>

#include <nlohmann/json.hpp>

#include "markdown/markdown_events.hpp"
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

// One converted block as compact JSON: its type, its text, and any further data members.
std::string block(std::string_view type, std::string_view text, std::string_view extra = "") {
  return std::string(R"({"type":")") + std::string(type) + R"(","data":{"delta":[{"insert":)" +
         nlohmann::json(std::string(text)).dump() + "}]" + std::string(extra) + "}}";
}

std::string list(std::initializer_list<std::string> blocks) {
  std::string out = "[";
  for (const auto& b : blocks) out += (out.size() > 1 ? "," : "") + b;
  return out + "]";
}

std::string save_and_load(const DocumentContent& document) {
  return document_to_markdown(DocumentWrapper{document});
}

struct Case {
  const char* markdown;
  std::string blocks;
};

TEST(MarkdownToDocument, ConvertsEveryConstruct) {
  const Case cases[] = {
      {"", "[]"},
      {"\n\n  \n", "[]"},
      {"Hello *world* and `x`", list({block("paragraph", "Hello *world* and `x`")})},
      // Text is kept as typed: code spans, underscores, hard breaks.
      {"Use ``a`b`` and ``` x``y ```", list({block("paragraph", "Use ``a`b`` and ``` x``y ```")})},
      {"`` `tick` ``", list({block("paragraph", "`` `tick` ``")})},
      {"`  pad  ` and ` ` and ``a ``", list({block("paragraph", "`  pad  ` and ` ` and ``a ``")})},
      {"_a_ and __b__", list({block("paragraph", "_a_ and __b__")})},
      {"a\nb", list({block("paragraph", "a\nb")})},
      {"a  \nb", list({block("paragraph", "a  \nb")})},
      {"# T", list({block("heading1", "T")})},
      {"T\n===", list({block("heading1", "T")})},
      {"###### six", list({block("heading6", "six")})},
      {"#", "[]"},
      {"> a\n>\n> b", list({block("quote", "a"), block("quote", "b")})},
      {"> a\n> > b\n>\n> c",
       list({block("quote", "a"), block("quote", "b"), block("paragraph", "c")})},
      {"```diff\nx = 1\n```", list({block("code", "x = 1", R"(,"language":"diff")")})},
      {"```diff title\nx\n```", list({block("code", "x", R"(,"language":"diff title")")})},
      {"```\n```", list({block("code", "")})},
      {"```\n  a\n\n\tb\n```", list({block("code", "  a\n\n\tb")})},
      {"    indented\n", list({block("code", "indented")})},
      {"- a\n- b", list({block("bullet_list", "a"), block("bullet_list", "b")})},
      {"- a\n\n- b", list({block("bullet_list", "a"), block("bullet_list", "b")})},
      // Paragraphs of one item stay apart, with the empty lines between them.
      {"- a\n\n  b\n\n  c", list({block("bullet_list", "a\n\nb\n\nc")})},
      {"1. a\n\n   b\n2. c", list({block("ordered_list", "a\n\nb", R"(,"order":1)"),
                                   block("ordered_list", "c", R"(,"order":2)")})},
      {"3. a\n4. b", list({block("ordered_list", "a", R"(,"order":3)"),
                           block("ordered_list", "b", R"(,"order":4)")})},
      {"1. a\n1. b", list({block("ordered_list", "a", R"(,"order":1)"),
                           block("ordered_list", "b", R"(,"order":2)")})},
      // No marker holds a number past nine digits.
      {"999999999. a\n1. b", list({block("ordered_list", "a", R"(,"order":999999999)"),
                                   block("ordered_list", "b", R"(,"order":999999999)")})},
      {"- [ ] a\n- [x] b\n- [X] c", list({block("todo_list", "a", R"(,"checked":false)"),
                                          block("todo_list", "b", R"(,"checked":true)"),
                                          block("todo_list", "c", R"(,"checked":true)")})},
      {"1. [x] a\n2. b", list({block("todo_list", "a", R"(,"checked":true)"),
                               block("ordered_list", "b", R"(,"order":2)")})},
      {"-", list({block("bullet_list", "")})},
      {"a\n\n---\n\nb",
       list({block("paragraph", "a"), R"({"type":"divider"})", block("paragraph", "b")})},
      {"a\n---", list({block("heading2", "a")})},
      {"![logo](a.png)", list({block("paragraph", "![logo](a.png)")})},
      {"![](<>)", list({block("paragraph", "![](<>)")})},
      {"- ![logo](a.png) text", list({block("bullet_list", "![logo](a.png) text")})},
      // Raw HTML stays as the text it is.
      {"<div>\nhi\n</div>", list({block("paragraph", "<div>\nhi\n</div>")})},
      {"a <b>c</b>", list({block("paragraph", "a <b>c</b>")})},
      // Over lines too: a later line that would open a block once out of its containers is
      // indented as far as a code block's, which raw HTML and code spans over the line break
      // read past.
      {"<<!--\n    - --> \\\ne", list({block("paragraph", "<<!--\n    - --> \\\ne")})},
      {">*<!--\n\t>-->", list({block("quote", "*<!--\n    >-->")})},
      // Raw HTML that opens a line out of an HTML block's reach, where the item's or the
      // paragraph's lines would bring it within.
      {"   - l\n\t<P>*a", list({block("bullet_list", "l\n    <P>*a")})},
      {"`*\n    <?\?>*", list({block("paragraph", "`*\n    <?\?>*")})},
      {"   - *<!--\n    - -->", list({block("bullet_list", "*<!--\n    - -->")})},
      // A line of an underlined heading inside raw HTML over lines, which would open a list.
      {"<<!--\n    - -->\n-", list({block("heading2", "<<!--\n    - -->")})},
      // An image stays where it was typed.
      {"![]()<r>\n`\n-", list({block("heading2", "![]()<r>\n`")})},
      // An item's HTML is its text, as typed.
      {"- a\n\n  <div>\n- b",
       list({block("bullet_list", "a\n\n<div>"), block("bullet_list", "b")})},
      {"- <pre> keeps\n- <!--\n\n  x",
       list({block("bullet_list", "<pre> keeps"), block("bullet_list", "<!--\n\nx")})},
      {"- \\\n--\n    <!A\\-", list({block("bullet_list", "\\\n    --\n  <!A\\-")})},
      // The lines of the item's HTML block keep the white space opening them.
      {"- 0\n      -\n  <!A\n   ]", list({block("bullet_list", "0\n    -\n<!A\n ]")})},
      {"- a <!--\n  <p>\n  -->", list({block("bullet_list", "a <!--\n<p>\n-->")})},
      {"   - a<?\n\t<?> <b", list({block("bullet_list", "a<?\n    <?> <b")})},
      {"- <?>\\`\n\t<?>", list({block("bullet_list", "<?>\\`\n  <?>")})},
      // An HTML block that ends only at an empty line keeps one before the item's paragraph.
      {"- <v>\n\n  \\`", list({block("bullet_list", "<v>\n\n\\`")})},
      {"- a ![](u) b\n  <div>\n\n  c", list({block("bullet_list", "a ![](u) b\n<div>\n\nc")})},
      {"- \\*\n  <?b", list({block("bullet_list", "\\*\n<?b")})},
      // After a nested list raw HTML is a block of its own: it stays raw HTML where nothing
      // follows, and becomes its characters where a block follows that it would take.
      {"- l\n  - m\n  <?\\*",
       list({block("bullet_list", "l"), block("bullet_list", "m"), block("paragraph", "<?\\*")})},
      {"- - l\n    - m\n    <?\\*",
       list({block("bullet_list", "l"), block("bullet_list", "m"),
             block("paragraph", "\\<?\\\\\\*"), block("bullet_list", "")})},
      {"- \f<pre> \\_x_ *y*", list({block("bullet_list", "\f<pre> \\_x_ *y*")})},
      {"\f<!--\\--> \\_x_", list({block("paragraph", "\f<!--\\--> \\_x_")})},
      {"> <!-- x\n>\n> y -->", list({block("quote", "<!-- x\n\ny -->")})},
      {"![a](b)<!-- c --> *d*", list({block("paragraph", "![a](b)<!-- c --> *d*")})},
      {"~~x~~", list({block("paragraph", "~~x~~")})},
      {"| a | b |\n|---|---|\n| 1 | 2 |",
       list({block("paragraph", "| a | b |\n|---|---|\n| 1 | 2 |")})},
      {"a &amp; \\*b\\*", list({block("paragraph", "a &amp; \\*b\\*")})},
      // A link opening the block whose text holds "]:" stays as typed.
      {"[*_`]:`\\()_]()", list({block("paragraph", "[*_`]:`\\()_]()")})},
      {"[_*`]:/ \"`\\\"\n\"_]()", list({block("paragraph", "[_*`]:/ \"`\\\"\n\"_]()")})},
      {"[[\n[] \\\n`]:`]]()", list({block("paragraph", "[[\n[] \\\n`]:`]]()")})},
      {"[*_`]:`\\(&)_]()", list({block("paragraph", "[*_`]:`\\(&)_]()")})},
      {"[***[*`]:`*&1;]]()", list({block("paragraph", "[***[*`]:`*&1;]]()")})},
      {"[*[&#42;`]:`]]()", list({block("paragraph", "[*[&#42;`]:`]]()")})},
  };
  for (const Case& c : cases) EXPECT_EQ(blocks_of(c.markdown), c.blocks) << c.markdown;
  // Where raw HTML over lines before it needs the item's lines written past its blocks, the
  // item's HTML block still keeps its lines as they stand.
  EXPECT_NE(blocks_of("- <b\nt>\\\n x\n  <!T\n   y").find(R"(<!T\n y"})"), std::string::npos);
}

// Text before a nested block stays in the block it was written in; an image stays where it was
// typed.
TEST(MarkdownToDocument, KeepsTextWrittenBeforeANestedBlockOrImage) {
  const Case cases[] = {
      {"- parent\n  - child",
       list({block("bullet_list", "parent"), block("bullet_list", "child")})},
      {"1. parent\n   - child\n2. next",
       list({block("ordered_list", "parent", R"(,"order":1)"), block("bullet_list", "child"),
             block("ordered_list", "next", R"(,"order":2)")})},
      {"- [x] parent\n  1. child", list({block("todo_list", "parent", R"(,"checked":true)"),
                                         block("ordered_list", "child", R"(,"order":1)")})},
      {"- parent\n  - child\n\n  tail",
       list({block("bullet_list", "parent"), block("bullet_list", "child"),
             block("paragraph", "tail")})},
      {"- item\n  ```\n  x\n  ```", list({block("bullet_list", "item"), block("code", "x")})},
      {"- item\n\n  ---", list({block("bullet_list", "item"), R"({"type":"divider"})"})},
      {"See ![x](a) here", list({block("paragraph", "See ![x](a) here")})},
      {"> See ![x](a) here", list({block("quote", "See ![x](a) here")})},
      {"# See ![x](a) here", list({block("heading1", "See ![x](a) here")})},
      {"- See ![x](a) here", list({block("bullet_list", "See ![x](a) here")})},
      {"- > See ![x](a) here",
       list({block("quote", "See ![x](a) here"), block("bullet_list", "")})},
      {"> - item\n>   > quoted\n>   - child",
       list({block("bullet_list", "item"), block("quote", "quoted"),
             block("bullet_list", "child")})},
  };
  for (const Case& c : cases) EXPECT_EQ(blocks_of(c.markdown), c.blocks) << c.markdown;
}

// A link stays as typed, its destination and title with it, and so does an image; a link
// reference definition is a paragraph of its own, so the link it defines still reads as one.
TEST(MarkdownToDocument, LinksKeepTheirDestination) {
  for (const std::string_view markdown : {
           "See [the site](u) now",
           "[**b**](http://x.y/?a=1&b=2)",
           "[a](u \"title\")",
           R"md([a](u 'it\'s'))md",
           R"md([a](u (say "\\")))md",
           "[a](u \"&amp;copy;\")",
           "[a](<> \"t\")",
           "[a](u \"two\nlines\")",
           "[a](u \"x\n1\\. y\n\")",
           "[a](u \"x&#13;y\")",
           "[https://x.y](https://x.y \"t\")",
           "[x]()",
           "[a](<b c>)",
           "[a](b\\)c)",
           "[w](https://w.org/Foo_(bar))",
           "[a](x\\\\y)",
           "[a](x&amp;amp;y)",
           "[a](<b \\<c>)",
           "<https://x.y/a_b*c*>",
           "[https://x.y](https://x.y)",
           "<a@b.c>",
           "[<a@b.c> x](u)",
           "[![logo](src.png)](href)",
           "![a [b](c)](d)",
           "![x](<a b.png>)",
       }) {
    EXPECT_EQ(blocks_of(markdown), list({block("paragraph", std::string(markdown))})) << markdown;
  }
  EXPECT_EQ(blocks_of("[a][r]\n\n[r]: /url \"t\""),
            list({block("paragraph", "[a][r]"), block("paragraph", "[r]: /url \"t\"")}));
  EXPECT_EQ(blocks_of("> [r]: /u\n\n- a\n\n  [q]: v\n\n  b"),
            list({block("paragraph", "[r]: /u"), block("bullet_list", "a\n\n[q]: v\n\nb")}));
}

// A link reference definition stays where it was typed, before an item that has no text to take
// it, and a save keeps it there.
TEST(MarkdownToDocument, DefinitionsStayBeforeTheBlocksTypedAfterThem) {
  const std::string definition = block("paragraph", "[a]: /u");
  const std::string empty_item = block("bullet_list", "");
  const Case cases[] = {
      {"[a]: /u\n\n- \n", list({definition, empty_item})},
      {"Intro\n\n[a]: /u\n\n-\n\nend",
       list({block("paragraph", "Intro"), definition, empty_item, block("paragraph", "end")})},
      {"[a]: /u\n\n1.\n2.\n3. text", list({definition, block("ordered_list", "", R"(,"order":1)"),
                                           block("ordered_list", "", R"(,"order":2)"),
                                           block("ordered_list", "text", R"(,"order":3)")})},
      {"> [a]: /u\n> - [ ]", list({definition, block("bullet_list", "[ ]")})},
      {"- [a]: /u\n  - b", list({definition, block("bullet_list", "b"), empty_item})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blocks_of(c.markdown), c.blocks) << c.markdown;
    const std::string saved = save_and_load(markdown_to_document(c.markdown));
    EXPECT_EQ(blocks_of(saved), c.blocks) << c.markdown << "\n----\n" << saved;
  }
}

// A run of "#" the heading's text ends with is kept through a save: the writer closes the heading
// with a run of its own after it. A heading of a closing run alone is empty, and makes no block.
TEST(MarkdownToDocument, HeadingsKeepTheHashesTheirTextEndsWith) {
  const struct {
    const char* markdown;
    std::string blocks;
    const char* saved;
  } cases[] = {
      {"# a # #", list({block("heading1", "a #")}), "# a # #\n"},
      {"# a ## ###", list({block("heading1", "a ##")}), "# a ## #\n"},
      {"## C# #", list({block("heading2", "C#")}), "## C#\n"},
      {"# \\#", list({block("heading1", "\\#")}), "# \\#\n"},
      {"# #", "[]", ""},
      {"### ###", "[]", ""},
      {"## ## ", "[]", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(blocks_of(c.markdown), c.blocks) << c.markdown;
    const std::string saved = save_and_load(markdown_to_document(c.markdown));
    EXPECT_EQ(saved, c.saved) << c.markdown;
    EXPECT_EQ(blocks_of(saved), c.blocks) << c.markdown;
  }
  // Another program's heading of hashes alone.
  for (const char* text : {"#", "###", "a #"}) {
    BlockData data;
    data.delta = std::vector{DeltaOp{text, std::nullopt}};
    const DocumentContent heading{"page", {Block{BlockType::Heading1, data}}};
    EXPECT_EQ(markdown_to_document(save_and_load(heading)), heading) << text;
  }
}

// The check mark is the one in the item's marker, not any "[x]" later on its line.
TEST(MarkdownToDocument, TaskStateComesFromTheMarker) {
  const Case cases[] = {
      {"- [ ] use [x] here", list({block("todo_list", "use [x] here", R"(,"checked":false)")})},
      {"1. [ ] a `[x]`", list({block("todo_list", "a `[x]`", R"(,"checked":false)")})},
      {"- [x] done [ ] too", list({block("todo_list", "done [ ] too", R"(,"checked":true)")})},
      {"* [x] star [ ] item", list({block("todo_list", "star [ ] item", R"(,"checked":true)")})},
      {"- a\n  - [ ] nested [x]",
       list({block("bullet_list", "a"), block("todo_list", "nested [x]", R"(,"checked":false)")})},
  };
  for (const Case& c : cases) EXPECT_EQ(blocks_of(c.markdown), c.blocks) << c.markdown;
}

// A check box counts only right after its item's marker and the spaces or tabs after it, in a
// quote or not: after a form feed or vertical tab it is text, kept whole and escaped, as the
// library would take it for a box once the quote is gone and cut the text at a wrong place. The
// library also takes a later line of an item that a marker opens for a box line; its text stays.
TEST(MarkdownToDocument, CheckBoxesAfterOtherWhiteSpace) {
  const std::string open = R"(,"checked":false)";
  const std::string done = R"(,"checked":true)";
  const Case cases[] = {
      {">- \f[x]\f", list({block("bullet_list", "\f\\[x]\f")})},
      {"- \f[x]\f", list({block("bullet_list", "\f\\[x]\f")})},
      {"> - \v[ ] a", list({block("bullet_list", "\v\\[ ] a")})},
      {"- \v[ ] a", list({block("bullet_list", "\v\\[ ] a")})},
      {"1. \f[X] a", list({block("ordered_list", "\f\\[X] a", R"(,"order":1)")})},
      {"- \t\f [x] a", list({block("bullet_list", "\f \\[x] a")})},
      {"- \f[x] \n  b", list({block("bullet_list", "\f\\[x] \nb")})},
      {"- a\n  - \f[x] b", list({block("bullet_list", "a"), block("bullet_list", "\f\\[x] b")})},
      {"> - a\n>   - \v[x] b",
       list({block("bullet_list", "a"), block("bullet_list", "\v\\[x] b")})},
      {"- \f[x] a\n  ---", list({block("heading2", "\f[x] a"), block("bullet_list", "")})},
      // White space other than spaces and tabs after the box is the text's.
      {"- [x]\fa", list({block("todo_list", "\fa", done)})},
      {"- [ ]\v", list({block("todo_list", "\v", open)})},
      // A later line that a marker the parser does not read opens.
      {"- a\n\n  \f- [x] b", list({block("bullet_list", "a\n\n\f- [x] b")})},
      {"-\n  \f1. [ ] b", list({block("bullet_list", "\f1. [ ] b")})},
      {"- [x] a\n\n  \v* [ ] b", list({block("todo_list", "a\n\n\v* [ ] b", done)})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blocks_of(c.markdown), c.blocks) << c.markdown;
    const std::string saved = save_and_load(markdown_to_document(c.markdown));
    EXPECT_EQ(blocks_of(saved), c.blocks) << c.markdown << "\n----\n" << saved;
    EXPECT_EQ(save_and_load(markdown_to_document(saved)), saved) << c.markdown;
  }
  // Another program's item whose text opens with such white space and a box stays an item.
  for (const char* text : {"\f[x] a", "\v [ ]\f"}) {
    BlockData data;
    data.delta = std::vector{DeltaOp{text, std::nullopt}};
    const DocumentContent item{"page", {Block{BlockType::BulletList, data}}};
    const DocumentContent read = markdown_to_document(save_and_load(item));
    ASSERT_EQ(read.children.size(), 1U) << text;
    EXPECT_EQ(read.children.front().type, BlockType::BulletList) << text;
  }
}

TEST(MarkdownToDocument, InvalidUtf8BecomesReplacementCharacter) {
  EXPECT_EQ(blocks_of("a\xff"
                      "b\n\n- \xc3"),
            list({block("paragraph",
                        "a\xEF\xBF\xBD"
                        "b"),
                  block("bullet_list", "\xEF\xBF\xBD")}));
}

// Markdown -> document -> Markdown -> document gives the same stored text.
TEST(MarkdownToDocument, RoundTripsThroughMarkdown) {
  // Backquote runs past the longest the parser reads as a fence are text, inside or outside a span.
  const std::string past_fence(81, '`');
  const std::string corpus[] = {
      "# Title\n\nA paragraph with *em*, **strong**, `code` and a [link](https://x.y/a_b).\n\n"
      "- bullet\n- [ ] open task\n- [x] done task\n1. one\n2. two\n\n"
      "```rust\nfn main() {}\n```\n\n---\n\n![alt](pic.png)\n\n> quoted\n> lines\n",
      "- parent\n  - child\n    - grandchild\n  - sibling\n- next\n",
      "3. start\n   - nested\n4. four\n",
      "1. a\n   1. nested\n2. b\n\n- c\n\n7) seven\n8) eight\n\n1. one\n",
      "```\nuse ``` inside\nand ```` four\n```\n\nText ![x](a.png) around\n",
      "~~~\n`one` and ``two``\n~~~\n",
      "Inline ``a`b``, `` `tick` `` and `  pad  `\n",
      "## Heading two\n\n### Three with `code`\n\nSee [a](b) and ![c](d) here.\n",
      "- [x] task with [link](u)\n  - child\n\n  tail text\n",
      "- first paragraph\n\n  second paragraph\n- next\n",
      "999999999. a\n1. b\n",
      "Two lines\nof heading\n---\n\nAnd one\nmore\n===\n",
      "~~~ weird`lang\n```\n~~~\n\n[badge ![b](b.svg)](<a b>) and <https://x.y>\n",
      "`x" + past_fence + "t`",
      "`a" + past_fence.substr(1) + "b` and ``c`" + past_fence + "d``",
      past_fence + "e" + past_fence + " and " + past_fence.substr(1) + "f" + past_fence.substr(1),
  };
  for (const std::string& markdown : corpus) {
    const std::string first = serialize_document(markdown_to_document(markdown));
    const std::string written =
        document_to_markdown(DocumentWrapper{markdown_to_document(markdown)});
    EXPECT_EQ(serialize_document(markdown_to_document(written)), first) << markdown << "\n----\n"
                                                                        << written;
  }
}

// Text the user escaped is stored as typed, escapes and references included, and writing it back
// keeps it from being read as markup on the next load, while text without markup characters is
// written as it stands.
TEST(MarkdownToDocument, EscapedTextSurvivesSaveAndLoad) {
  const Case cases[] = {
      {"\\<div>\nhello", list({block("paragraph", "\\<div>\nhello")})},
      {"\\![alt](u)", list({block("paragraph", "\\![alt](u)")})},
      {"\\!\\[alt](u)", list({block("paragraph", "\\!\\[alt](u)")})},
      {"&amp;copy;", list({block("paragraph", "&amp;copy;")})},
      {"a \\<b>x", list({block("paragraph", "a \\<b>x")})},
      {"- \\[x] done", list({block("bullet_list", "\\[x] done")})},
      {"2\\. two", list({block("paragraph", "2\\. two")})},
      {"3\\) three", list({block("paragraph", "3\\) three")})},
      {"\\# no heading\n\\> no quote\n\\- no item",
       list({block("paragraph", "\\# no heading\n\\> no quote\n\\- no item")})},
      {"\\_not emphasis\\_ and snake_case",
       list({block("paragraph", "\\_not emphasis\\_ and snake_case")})},
      {"a\\\\*b*", list({block("paragraph", "a\\\\*b*")})},
      {"\\[ref]: /url", list({block("paragraph", "\\[ref]: /url")})},
      {"line\n\\===", list({block("paragraph", "line\n\\===")})},
      {"> \\- quoted &lt;b&gt;", list({block("quote", "\\- quoted &lt;b&gt;")})},
      {"# \\# hash &amp;amp;", list({block("heading1", "\\# hash &amp;amp;")})},
      {"1. \\[ ] \\*", list({block("ordered_list", "\\[ ] \\*", R"(,"order":1)")})},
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

// What a reader shows of `markdown`, as one string: its text (a line feed in it shows as the
// line break it is drawn as), code spans, emphasis, links with their destinations, soft and hard
// line breaks, raw HTML, and a bar where a block starts or ends.
std::string shown(std::string_view markdown) {
  struct Dump final : markdown::MarkdownEventSink {
    std::string out;
    void mark(std::string_view token) {
      if (token == "|" && (out.empty() || out.ends_with("|"))) return;
      out += token;
    }
    void on_event(const markdown::MarkdownEvent& e) override {
      using markdown::MarkdownEventKind;
      using markdown::MarkdownTag;
      const bool start = e.kind == MarkdownEventKind::Start;
      switch (e.kind) {
        case MarkdownEventKind::Text:
          for (const char c : e.text) c == '\n' ? mark("{br}") : void(out += c);
          return;
        case MarkdownEventKind::Code: out += "{code:" + std::string(e.text) + "}"; return;
        case MarkdownEventKind::InlineHtml:
        case MarkdownEventKind::Html: out += "{html:" + std::string(e.text) + "}"; return;
        case MarkdownEventKind::SoftBreak: mark("{br}"); return;
        case MarkdownEventKind::HardBreak: mark("{hard br}"); return;
        case MarkdownEventKind::TaskMarker: mark(e.checked ? "[x]" : "[ ]"); return;
        case MarkdownEventKind::Start:
        case MarkdownEventKind::End:
          switch (e.tag) {
            case MarkdownTag::Emphasis: mark(start ? "{em}" : "{/em}"); return;
            case MarkdownTag::Strong: mark(start ? "{strong}" : "{/strong}"); return;
            case MarkdownTag::Link:
              mark(start ? "{link}" : "{/link:" + std::string(e.text) + "}");
              return;
            case MarkdownTag::CodeBlock:
              mark(start ? "|{code block:" + std::string(e.text) + "}" : "|");
              return;
            case MarkdownTag::HtmlBlock: return;
            default: mark("|"); return;
          }
        default: return;
      }
    }
  } dump;
  markdown::read_markdown_events(markdown, {}, dump);
  while (dump.out.ends_with("|")) dump.out.pop_back();
  return dump.out;
}

// The first save of Markdown from elsewhere shows what the user wrote, and a second save
// changes nothing.
void expect_first_save_shows_the_input(std::string_view markdown) {
  const DocumentContent first = markdown_to_document(markdown);
  const std::string saved = save_and_load(first);
  EXPECT_EQ(shown(saved), shown(markdown)) << markdown << "\n----\n" << saved;
  EXPECT_EQ(serialize_document(markdown_to_document(saved)), serialize_document(first))
      << markdown << "\n----\n"
      << saved;
}

TEST(MarkdownToDocument, EscapesAndEntitiesStayText) {
  for (char c = '!'; c <= '~'; ++c) {
    if (!std::ispunct(static_cast<unsigned char>(c))) continue;
    const std::string p(1, c);
    for (const std::string& markdown :
         {"\\" + p, "\\" + p + "\\" + p, "x \\" + p + "foo\\" + p + " y", "a\\" + p + "b",
          "*a \\" + p + "*", "[\\" + p + "](u)",
          "&#" + std::to_string(int{c}) + ";x&#" + std::to_string(int{c}) + ";"}) {
      expect_first_save_shows_the_input(markdown);
    }
  }
  for (const char* markdown :
       {"&#42;foo&#42;", "\\`not code`", "foo *\\**", "&ast;a&ast; &lowbar;b&lowbar;",
        "&lt;b&gt;x&lt;/b&gt;", "&#91;a&#93;(b)", "\\<https://x.y>", "a\\\\\nb",
        "[a\\]b](u) [\\[c](v)", "`a` \\` `b`", "&amp;copy; &amp;#42;",
        "C:\\Users\\x and 5 * 3 and 2*3*4", "\\*\n`*`\\`"}) {
    expect_first_save_shows_the_input(markdown);
  }
}

// Emphasis is kept as typed, with its markers, however deep it nests: the first save shows it.
TEST(MarkdownToDocument, NestedEmphasisKeepsItsLevels) {
  for (const char* markdown :
       {"*_foo_*",      "_*foo*_",           "***foo***",   "**_foo_**",
        "x***a*b**",    "\xc3\xa9***6*\"**", "**__foo__**", "foo******bar*********baz",
        ")*)_)_)*",     "*(*a*)x*",          "***0*R*",     "***a* b*c*",
        "x***a* b* c*", "x***x*_*_*",        "_**foo**_",   "*foo _bar_*",
        "*_foo_ bar*",  "_a *b* c_",         "*a **b** c*", "***a* b**",
        "*_*a*_*",      "**a *b***"}) {
    EXPECT_EQ(blocks_of(markdown), list({block("paragraph", markdown)})) << markdown;
    expect_first_save_shows_the_input(markdown);
  }
}

// What is left of a link once raw HTML is dropped, an empty line inside a block, tabs, a check
// mark in capitals and the language of a code block come back as the user wrote them.
TEST(MarkdownToDocument, FirstSaveShowsWhatWasWritten) {
  for (const char* markdown :
       {"[a](<b>c)", "[a](b<i>)c", "a\n<b>\nc", "a&#10;&#10;b", "# a&#10;&#10;b",
        "a\n\n<!-- x -->\n\nb", "> a&#10;&#10;b", "- a&#10;&#10;b", "a\tb", "a&#9;b",
        "```\nfoo\tbaz\n```", "- [X] done", "1. [X] one",
        "[a](b\x01"
        "c)",
        "[a](<b\x01"
        "c>)",
        "```a&amp;copy;\nx\n```", "``` a\\&amp;b\\*\nx\n```",
        // Stars standing for themselves beside a space kept at a line's end.
        "&#42;* &#10;a*",
        // The same where the text is not kept as typed (a byte that is no UTF-8).
        "(_ &#10;\xff"
        "b_",
        // Brackets in a code span are the span's, not a link's.
        "[`[` x](u)\n    - y",
        // Text after a byte that is no UTF-8 on its line, and on a lazy line.
        "\xc3 *x* ) &#10 \\*", "* a\n RR&RR*",
        // Escaped backquotes after a link whose title holds a line break.
        "[f]\\`,`\n\n[f]: x \"\n\"",
        // A line feed of the text starting a line, where raw HTML over two lines has moved the
        // parser's columns.
        "<pr\niT>\n4\n&#10;\\*\\*_\n_",
        // Emphasis its references flank, beside a byte that is no UTF-8.
        ";*&#101;\xff;*&#101;",
        // A backquote of a link's destination, and one on a line that would start a list.
        "[](`)\n    - `",
        // Brackets in the destination of an image inside a link on a line of its own.
        "![]()*\n[![image]([)]()",
        // A link title ending with a backslash, with a quotation mark after it.
        "[a][r] \"q\"\n\n[r]: u \"x\\\\\"",
        // Emphasis closing after a space reference.
        "8*(#24;*\"**&#32;*\"**6;*\"`*``",
        // Raw HTML over two lines whose second line would open a block of raw HTML.
        "a <?x\n\t<?> b",
        // An escaped backslash before a line of raw HTML that would open a block.
        "\\\\\n    <div>",
        // Text after raw HTML over two lines, on the line where it ends.
        "\x01`(<<h\nSps:>x)\n[](\x03@&#32;\nr",
        // A "<" in a link's title is no tag, which would hide the quote mark opening a line.
        "- [ref]\n      >\n\n[ref]:} \"<e\"",
        // Raw HTML that starts an item's lazy line, out of an HTML block's reach.
        "   - l\n\t<P>*a",
        // A letter typed as a reference beside a marker, after a link reference definition, and
        // on a lazy line, whose source the parser does not give.
        "[f]: u\n;*;*&#101;", "- k\n ;*;*&#101;", "- k\n x&#97;**;b**",
        // An item's raw HTML over lines holding a line that would open a list, before the
        // item's HTML block: each line is indented as its own.
        "- <<!--\n      - -->\n   <!D",
        // The same where the item opens with its HTML block.
        "- <!D>\n  *<!--\n      - -->",
        // Raw HTML over lines after a run of backquotes that opens no code span: the run is one
        // fence, its last backquote none of its own.
        "``<!--`\n    >-->",
        // Backquotes the parser takes for no code span: after a run it found no closing run
        // for, it looks for one of a length only as far as it last passed one, so a later span
        // as long as an earlier one does not open; raw HTML over lines may then start there.
        "a `` b `x` c `y` d", "`` `]` `<?`\n\t<?>",
        // A backquote in a link's destination opens no span: the parser takes it with the link.
        "[](`)_b_*9\n\\- R*`",
        // A backslash standing for itself before a letter written as a reference, for the
        // emphasis after it to open (on a lazy line, whose source the parser does not give).
        "- k\n \\\\&#50;*.a*",
        // A link that opens the block holding "]:", whose text holds what is left of a run
        // that emphasis took in part, with an escaped marker after it.
        "[[*a *\\****\\*`]:`]]()",
        // Such a link with a "]" before "(" in its text, and its destination on the next line.
        "[[`]:`](](\nS))",
        // A link's brackets on a later line of its paragraph, beside "]:".
        "[\n    >\n[]:]())",
        // A processing instruction over lines whose "?" pairs with the character after it.
        "*<?\?\?>\n\t<?>",
        // An item's paragraph after an HTML block that ends at an empty line.
        "- <div>\n\n  a \\* b",
        // A link whose text holds what would be a link's tail but for a line break in it.
        "[[]((<a\ng>)]())\n    -",
        // A link that opens the block holding "]:", whose text holds a reference to "&" itself,
        // before emphasis the text cannot hold as typed.
        "[[`]:`&amp;1;]]()a*_(_*",
        // A backquote of an item's paragraph that opens no code span, before a run of them that
        // would close one in the item's HTML block.
        "- a ` b\n      ```\n  <?`` c ?>",
        // An item with an HTML block whose paragraph holds raw HTML over lines, and a space at a
        // line's end, which stays only as a reference.
        "- a <?\n      <?>&#32;\n  c\n  <?",
        // A reference to white space that starts an item's lazy line, before raw HTML that would
        // open a block after white space.
        "- ?\n &#9;<?\?><?",
        // A link opening the block whose label only an image without a destination keeps from
        // reading as a definition's.
        "[![]()`]:`]()",
        // Raw HTML after a reference to white space that starts the block, which would open an
        // HTML block without it.
        "&#9;<?\\?>", "&#9;<?`?>`",
        // References to the noncharacters U+FFFE and U+FFFF beside a marker and in a link's
        // destination.
        "*&#65534;_?_", "*&#65535;_?_", "[a](&#65534;)"}) {
    expect_first_save_shows_the_input(markdown);
  }
  // Hard breaks, escapes beside them, carriage returns, links whose titles hold raw HTML: the
  // first save shows them as typed.
  for (const char* markdown :
       {";*a\n9\n\\\nb;*&#101;", ";*;*&#101;* \\\nd", "&#97;_;b_ \\\nd",
        "[](> \"<!--\")\n\\- \\\n--> `<_\\`", "[](>&#32;e \"<!--\")\n\\- \\\n-->",
        "[![](i)](`\n\"<!--\")\n\\- \\\n-->", "[<?\\\n?> \\\nb", "- a <?\n      <?> \\\rb\r  <?",
        "- <v>\n\n  a \\\n\tb", "a\\\n&#13;\nb", "a\n\\\\__ \\\nb \\\\__ \\\nc"}) {
    expect_first_save_shows_the_input(markdown);
  }
  EXPECT_EQ(save_and_load(markdown_to_document("[<?\\\n?> \\\nb")), "[<?\\\n?> \\\nb\n");
  // Text that only the parser's finer rules keep from reading as a definition stays as typed.
  EXPECT_EQ(blocks_of("[*]:\\ \v"), list({block("paragraph", "[*]:\\ \v")}));
  EXPECT_EQ(blocks_of("\f[f]:x"), list({block("paragraph", "\f[f]:x")}));
  EXPECT_EQ(blocks_of("- [X] done"), list({block("todo_list", "done", R"(,"checked":true)")}));
  EXPECT_EQ(blocks_of("[a](<b>c)"), list({block("paragraph", "[a](<b>c)")}));
  // Text without markup characters is stored as it was written.
  const char* plain =
      "Hello, world! (It's 5 o'clock; 50% off: \"yes\"?) a - b + c = d / e # f ~ g | h @ i $ j ^ k "
      "{ l }";
  EXPECT_EQ(blocks_of(plain), list({block("paragraph", plain)}));
}

// Emphasis nested past what markers in the text can hold may come back as less of it, but what
// else was typed stays: an escape does not turn into a backslash, brackets into a link.
TEST(MarkdownToDocument, EmphasisTheTextCannotHoldLeavesTheRestAsTyped) {
  const auto without_emphasis = [](std::string shown_text) {
    for (const std::string mark : {"{em}", "{/em}", "{strong}", "{/strong}"}) {
      for (std::size_t at; (at = shown_text.find(mark)) != std::string::npos;)
        shown_text.erase(at, mark.size());
    }
    std::erase_if(shown_text, [](char c) { return c == '*' || c == '_'; });
    return shown_text;
  };
  for (const char* markdown :
       {"![\xc3\xa9***\xc3\xa9*](<)\n*z**_*_", "``\xff****\xff*_a*4*_*",
        // Code spans the left out markers kept apart.
        "**\xc3\xa9*`\xc3\xa9`*`*`***", "***`a`*`b`c*d*", "C:\\`\xff***b-*&&`\xff\\**_b_&*&data"}) {
    const DocumentContent first = markdown_to_document(markdown);
    const std::string saved = save_and_load(first);
    EXPECT_EQ(without_emphasis(shown(saved)), without_emphasis(shown(markdown)))
        << markdown << "\n----\n"
        << saved;
    EXPECT_EQ(markdown_to_document(saved), first) << markdown;
  }
}

// Blocks read from generated Markdown full of markup characters, escapes and entities: each,
// written as Markdown and read again, gives the same block. A whole document is stable from its
// first save on (before it, lists nested in the Markdown are numbered as the flat document has
// them).
// A long text is read in runs of lines: blocks that go on past where a run ends (lists, a quote,
// code, raw HTML, a definition before a paragraph) read as they do in a short text.
TEST(MarkdownToDocument, ALongTextReadsAsItsPartsDo) {
  const std::string part =
      "# Release\n\n- one\n  - nested\n- [x] two\n\n3. three\n4. four\n\n> quoted\n> on two "
      "lines\n\n```sh\necho a\n\necho b\n```\n\n<div>\nraw\n</div>\n\n[d]: "
      "https://example.com\nA paragraph\nover two lines.\n\n---\n\n";
  const DocumentContent one = markdown_to_document(part);
  std::string text;
  std::vector<Block> expected;
  while (text.size() < (std::size_t{1} << 20)) {
    text += part;
    expected.insert(expected.end(), one.children.begin(), one.children.end());
  }
  EXPECT_EQ(markdown_to_document(text).children, expected);
}

TEST(MarkdownToDocument, BlocksAreStableThroughMarkdown) {
  const std::string_view pieces[] = {
      "a",      "word",  " ",       "\n",     "\n\n",       "\t",       "\\",    "\\<",  "<",
      ">",      "<div>", "<b>",     "&amp;",  "&copy;",     "&#35;",    "&",     "!",    "[",
      "]",      "(",     ")",       "[x] ",   "[ ] ",       "*",        "**",    "_",    "__",
      "`",      "``",    "# ",      "#",      "- ",         "+ ",       "* ",    "1. ",  "2) ",
      "---",    "===",   "~~~",     "```",    "  ",         "|",        ":",     "\\*",  "\\_",
      "\\[",    "\\`",   "\\#",     "\\!",    "\\&",        "é",        "x_y",   "> ",   "    ",
      "[a]: u", "](u)",  "<a:b>",   "[t](u)", "](u \"t\")", "](<a b>)", "` x `", "*a*",  "**b**",
      "***",    "x*y*z", "`c`",     "]( u)",  "&#42;",      "&#96;",    "&#10;", "&#9;", "\\\\",
      "*_",     "_*",    "\n<b>\n", "](<b>",  "\n  > ",     "- [X] ",   "\x01",
  };
  std::mt19937 random(19);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 24);
  for (int n = 0; n < 5000; ++n) {
    std::string markdown;
    for (int i = length(random); i > 0; --i) markdown += pieces[piece(random)];
    {
      const DocumentContent d1 = markdown_to_document(markdown);
      const DocumentContent d2 = markdown_to_document(save_and_load(d1));
      const DocumentContent d3 = markdown_to_document(save_and_load(d2));
      EXPECT_EQ(serialize_document(d2), serialize_document(d1)) << markdown << "\n----\n"
                                                                << save_and_load(d1);
      EXPECT_EQ(serialize_document(d3), serialize_document(d2)) << markdown << "\n----\n"
                                                                << save_and_load(d2);
    }
    for (const Block& block : markdown_to_document(markdown).children) {
      const DocumentContent alone{"page", {block}};
      const std::string written = save_and_load(alone);
      ASSERT_EQ(serialize_document(markdown_to_document(written)), serialize_document(alone))
          << markdown << "\n----\n"
          << written;
    }
  }
}

}  // namespace
}  // namespace welk_core::prose
