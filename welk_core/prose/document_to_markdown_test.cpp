#include "welk_core/prose/document_to_markdown.hpp"

#include <gtest/gtest.h>

#include "welk_core/prose/markdown_to_document.hpp"

namespace welk_core::prose {
namespace {

DeltaOp op(std::string text, nlohmann::json attributes = nullptr) {
  if (attributes.is_null()) return DeltaOp{std::move(text), std::nullopt};
  return DeltaOp{std::move(text), attributes.get<AttributeMap>()};
}

Block block(BlockType type, std::vector<DeltaOp> delta) {
  BlockData data;
  data.delta = std::move(delta);
  return Block{type, std::move(data)};
}

Block block(BlockType type, std::string text) {
  return block(type, std::vector{op(std::move(text))});
}

Block with(Block b, void (*set)(BlockData&)) {
  set(*b.data);
  return b;
}

Block numbered(std::uint32_t number, std::string text) {
  Block b = block(BlockType::OrderedList, std::move(text));
  b.data->order = number;
  return b;
}

std::string markdown_of(std::vector<Block> blocks) {
  return document_to_markdown(DocumentWrapper{DocumentContent{"page", std::move(blocks)}});
}

struct Case {
  std::vector<Block> blocks;
  std::string markdown;
};

TEST(DocumentToMarkdown, WritesEveryBlockKind) {
  const Block bare_divider{BlockType::Divider, std::nullopt};
  const Case cases[] = {
      {{}, ""},
      {{block(BlockType::Paragraph, "a"), block(BlockType::Paragraph, "b")}, "a\n\nb\n"},
      {{block(BlockType::Heading1, "T")}, "# T\n"},
      {{block(BlockType::Heading3, "T")}, "### T\n"},
      {{block(BlockType::Heading6, "T")}, "###### T\n"},
      {{block(BlockType::Heading1, "a\nb"), block(BlockType::Heading2, "c\nd")},
       "a\nb\n===\n\nc\nd\n---\n"},
      {{block(BlockType::Heading3, "a\nb")}, "### a&#10;b\n"},
      // An empty line inside a block stays one as a line feed reference, not a line break.
      {{block(BlockType::Heading1, "a\n"), block(BlockType::Heading2, "a\n\nb")},
       "# a&#10;\n\na\n&#10;b\n---\n"},
      {{block(BlockType::Paragraph, "a\n\n\nb")}, "a\n&#10;&#10;b\n"},
      {{block(BlockType::Quote, "a\n\nb")}, "> a\n> &#10;b\n"},
      {{block(BlockType::Quote, "a\nb")}, "> a\n> b\n"},
      {{block(BlockType::Quote, "a\r\n\r\nb\n")}, "> a\n> &#10;b\n"},
      {{block(BlockType::Paragraph, "p"), block(BlockType::Quote, "")}, "p\n\n"},
      {{block(BlockType::Code, "x")}, "```\nx\n```\n"},
      {{with(block(BlockType::Code, "fn f() {}"), [](BlockData& d) { d.language = "rust"; })},
       "```rust\nfn f() {}\n```\n"},
      {{block(BlockType::Code, "a ``` b")}, "````\na ``` b\n````\n"},
      {{block(BlockType::Code, "`````")}, "``````\n`````\n``````\n"},
      {{with(block(BlockType::Code, "~~~~ ```"), [](BlockData& d) { d.language = "a`b"; })},
       "~~~~~a`b\n~~~~ ```\n~~~~~\n"},
      {{block(BlockType::BulletList, "a"), block(BlockType::BulletList, "b"),
        block(BlockType::Paragraph, "c")},
       "- a\n- b\n\nc\n"},
      {{block(BlockType::BulletList, "a"),
        with(block(BlockType::OrderedList, "b"), [](BlockData& d) { d.order = 3; })},
       "- a\n3. b\n"},
      {{block(BlockType::TodoList, "t"),
        with(block(BlockType::TodoList, "u"), [](BlockData& d) { d.checked = true; }),
        with(block(BlockType::TodoList, "v"), [](BlockData& d) { d.checked = false; })},
       "- [ ] t\n- [x] u\n- [ ] v\n"},
      // Items in a row are one list to the reader: one that does not go on with the numbering
      // starts another list with the other delimiter.
      {{numbered(1, "a"), numbered(2, "b"), numbered(1, "c"), numbered(2, "d"), numbered(9, "e"),
        block(BlockType::BulletList, "f"), numbered(3, "g"), numbered(3, "h")},
       "1. a\n2. b\n1) c\n2) d\n9. e\n- f\n3. g\n3) h\n"},
      {{Block{BlockType::OrderedList, std::nullopt}}, "1. \n"},
      {{with(block(BlockType::OrderedList, "z"), [](BlockData& d) { d.order = 0; })}, "0. z\n"},
      {{block(BlockType::Paragraph, "a"), bare_divider, block(BlockType::Paragraph, "b")},
       "a\n\n---\n\nb\n"},
      {{with(block(BlockType::Image, "pic"),
             [](BlockData& d) {
               d.url = "u";
               d.caption = std::vector{DeltaOp{"ignored", std::nullopt}};
             })},
       "![pic](u)\n"},
      {{Block{BlockType::Image, std::nullopt}}, "![]()\n"},
      {{block(BlockType::Callout, "Note")}, "💡 Note\n"},
      {{with(block(BlockType::Callout, "Hot"), [](BlockData& d) { d.icon = "🔥"; })}, "🔥 Hot\n"},
      {{Block{BlockType::Paragraph, BlockData{}}}, "\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(markdown_of(c.blocks), c.markdown) << c.markdown;
  // The empty lines read back as the references they are written as.
  EXPECT_EQ(markdown_to_document("a\n&#10;b\n---\n").children,
            std::vector{block(BlockType::Heading2, "a\n&#10;b")});
  EXPECT_EQ(markdown_to_document("a\n&#10;&#10;b\n").children,
            std::vector{block(BlockType::Paragraph, "a\n&#10;&#10;b")});
  EXPECT_EQ(markdown_to_document("> a\n> &#10;b\n").children,
            std::vector{block(BlockType::Quote, "a\n&#10;b")});
}

TEST(DocumentToMarkdown, AppliesInlineMarksThatAreTrue) {
  const struct {
    nlohmann::json attributes;
    const char* markdown;
  } cases[] = {
      {nlohmann::json::object(), "x"},
      {{{"bold", true}, {"italic", true}}, "***x***"},
      {{{"code", true}, {"strike", true}}, "`~~x~~`"},
      {{{"bold", true}, {"italic", true}, {"code", true}, {"strike", true}}, "***`~~x~~`***"},
      {{{"bold", "true"}}, "x"},
      {{{"bold", 1}, {"italic", nullptr}, {"strike", false}}, "x"},
      {{{"underline", true}}, "x"},
  };
  for (const auto& c : cases) {
    const AttributeMap attributes = c.attributes.get<AttributeMap>();
    EXPECT_EQ(apply_inline_marks("x", &attributes), c.markdown) << c.attributes.dump();
  }
  EXPECT_EQ(apply_inline_marks("x", nullptr), "x");

  const Block two = block(BlockType::Paragraph, std::vector{op("a", {{"bold", true}}), op("b")});
  EXPECT_EQ(delta_to_markdown(two), "**a**b");
  EXPECT_EQ(delta_to_markdown(Block{BlockType::Paragraph, std::nullopt}), "");
  // Marks inside a code block land inside the fence.
  EXPECT_EQ(markdown_of({block(BlockType::Code, std::vector{op("x", {{"bold", true}})})}),
            "```\n**x**\n```\n");
}

// Raw HTML in a block's text is copied as it stands, each HTML block through the line that ends it
// (its closing marker, or the line before an empty one), and the text reads back the same.
TEST(DocumentToMarkdown, CopiesRawHtmlThroughTheLineThatEndsIt) {
  const Case cases[] = {
      {{block(BlockType::BulletList, "<!-- a -->\n<!-- b -->")}, "- <!-- a -->\n  <!-- b -->\n"},
      {{block(BlockType::BulletList, "<div>\n\ntext")}, "- <div>\n\n  text\n"},
      {{block(BlockType::BulletList, "<pre>\n\n- x\n</PRE> # y\nafter")},
       "- <pre>\n\n  - x\n  </PRE> # y\n  after\n"},
      {{block(BlockType::BulletList, "<?x\n\n> y ?>")}, "- <?x\n\n  > y ?>\n"},
      {{block(BlockType::Paragraph, "<div>\n- x\n# y")}, "<div>\n- x\n# y\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(markdown_of(c.blocks), c.markdown) << c.markdown;
    EXPECT_EQ(markdown_to_document(c.markdown).children, c.blocks) << c.markdown;
  }
}

// Text that other programs stored holds its characters as themselves. Where it would read as
// other markup, those characters are escaped, but never inside the code spans and autolinks or
// the emphasis it holds; the language of a code block reads back as it is.
TEST(DocumentToMarkdown, EscapesOnlyTheTextOfForeignBlocks) {
  const std::string past_fence(81, '`');  // too long for the reader to take as a span's fence
  const Case cases[] = {
      {{block(BlockType::Paragraph, "<div> `a\\b` *c* <https://x.y/a_b> \\")},
       "<div> `a\\b` *c* <https://x.y/a_b> \\\n"},
      {{block(BlockType::Paragraph, "| `x\\|y` | *z* | &copy;\n|---|---|")},
       "| `x\\|y` | *z* | &copy;\n|---|---|\n"},
      {{block(BlockType::Paragraph, "a " + past_fence + "&copy; _x_" + past_fence)},
       "a " + past_fence + "&copy; _x_" + past_fence + "\n"},
      // Raw HTML that would take the blocks after it becomes the characters it holds.
      {{block(BlockType::Paragraph, "<?x *a* \\*"), block(BlockType::Paragraph, "b")},
       "\\<?x \\*a\\* \\\\\\*\n\nb\n"},
      // Text whose lines would open blocks was not typed here: it is shown as its characters, a
      // line that would open a block indented as far as a code block's.
      {{block(BlockType::Paragraph, "don`t\n- one\n- it`s")}, "don\\`t\n    - one\n    - it\\`s\n"},
      {{block(BlockType::Paragraph, "a `b\n\nc` d")}, "a \\`b\n&#10;c\\` d\n"},
      {{block(BlockType::BulletList, "<?>`\na\n- ` b")}, "- \\<?>\\`\n  a\n      - \\` b\n"},
      // A language is written as it stands, as the reader keeps it as typed.
      {{with(block(BlockType::Code, "x"), [](BlockData& d) { d.language = "a&copy;\\*"; })},
       "```a&copy;\\*\nx\n```\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(markdown_of(c.blocks), c.markdown) << c.markdown;
  }
  EXPECT_EQ(markdown_to_document("```a&amp;copy;\\\\*\nx\n```").children[0].data->language,
            "a&amp;copy;\\\\*");
}

}  // namespace
}  // namespace welk_core::prose
