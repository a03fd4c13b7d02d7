#include "vesk/content_utils/content.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include <nlohmann/json.hpp>

#include "gant/tui/md_view/render_markdown.hpp"
#include "vesk/content_utils/strip_markdown.hpp"

namespace vesk::content_utils {
namespace {

constexpr std::string_view empty_page =
    "{\n  \"document\": {\n    \"type\": \"page\",\n    \"children\": []\n  }\n}";

TEST(Content, TellsBlockDocumentsFromMarkdown) {
  const struct {
    std::string_view content;
    bool is_document;
  } cases[] = {
      {R"({"document":1})", true},
      {"\n\n {\"document\":null} \n\t", true},
      {R"({"a":[{"document":1}],"document":{}})", true},
      {empty_page, true},
      {"{}", false},
      {R"({"Document":1})", false},
      {R"([{"document":1}])", false},
      {R"({"document":1} x)", false},
      {R"({"document":1}{})", false},
      {"", false},
      {"   ", false},
      {"{ not json", false},
      {"# {\"document\":1}", false},
      {"\xc2\xa0{\"document\":1}\xc2\xa0", true},  // trimmed as Unicode white space
      {"{\"document\":\"\xff\"}", true},           // read as repaired
      {"\xef\xbb\xbf{\"document\":1}", true},      // behind a byte-order mark
      {"\xef\xbb\xbf# {\"document\":1}", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_block_document(c.content), c.is_document) << c.content;
}

TEST(Content, GivesMarkdownForAnyContent) {
  const struct {
    std::string_view content;
    std::string_view markdown;
  } cases[] = {
      {"# Plain *Markdown*\n\n- stays\n", "# Plain *Markdown*\n\n- stays\n"},
      {"", ""},
      {R"({"document":1})", R"({"document":1})"},
      {R"({"document":{"type":"page","children":[{"type":"heading1","data":{"delta":[{"insert":"T"}]}},{"type":"bullet_list","data":{"delta":[{"insert":"x"}]}}]}})",
       "# T\n\n- x\n"},
      {" \n{\"document\":{\"type\":\"page\",\"children\":[{\"type\":\"divider\"}]}}\n", "---\n"},
      {"\xef\xbb\xbf{\"document\":{\"type\":\"page\",\"children\":[{\"type\":\"divider\"}]}}",
       "---\n"},
      {"\xef\xbb\xbf# Title\n", "\xef\xbb\xbf# Title\n"},
      {R"([["page",[]]])", R"([["page",[]]])"},
      {empty_page, ""},
      // Invalid UTF-8 is repaired, inside a document as in Markdown.
      {"a\xff"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"{\"document\":{\"type\":\"page\",\"children\":[{\"type\":\"paragraph\",\"data\":{\"delta\":"
       "[{\"insert\":\"\xe2\x82\"}]}}]}}",
       "\xEF\xBF\xBD\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_to_markdown(c.content), c.markdown) << c.content;
}

// A document with an unknown member nested 126 levels below the root reads; one level more is
// past the JSON reader's limit, so the text is not a document and stays as it is.
TEST(Content, NestingPastTheLimitIsNotADocument) {
  const auto with_nesting = [](int levels) {
    return R"({"document":{"type":"page","children":[{"type":"divider"}]},"x":)" +
           std::string(levels, '[') + "\"]]\"" + std::string(levels, ']') + "}";
  };
  EXPECT_TRUE(is_block_document(with_nesting(126)));
  EXPECT_EQ(content_to_markdown(with_nesting(126)), "---\n");
  EXPECT_FALSE(is_block_document(with_nesting(127)));
  EXPECT_EQ(content_to_markdown(with_nesting(127)), with_nesting(127));
}

// A page that cannot be read whole is read-only, whatever keeps it from reading; Markdown and
// pages that read are not.
TEST(Content, TellsPagesThatCannotBeReadWhole) {
  // Quotes nested `depth` deep: each takes two JSON levels below the page's own.
  const auto nested_quotes = [](int depth) {
    std::string children = R"([{"type":"paragraph","data":{"delta":[{"insert":"deep"}]}}])";
    for (int i = 0; i < depth; ++i)
      children = R"([{"type":"quote","data":{"delta":[]},"children":)" + children + "}]";
    return R"({"document":{"type":"page","children":)" + children + "}}";
  };
  const struct {
    std::string what;
    std::string content;
    bool unreadable;
  } cases[] = {
      {"a page", std::string(empty_page), false},
      {"quotes nested within the reader's limit", nested_quotes(60), false},
      {"quotes nested past the reader's limit", nested_quotes(61), true},
      {"a document of another form", R"({"document": {"type": "page", "children": "?"}})", true},
      {"a page cut short", R"({"document":{"type":"page","children":[{"type":"divi)", true},
      {"a page with a stray comma", R"({"document" :{"type":"page","children":[],}})", true},
      {"a page with invalid UTF-8",
       "{\"document\":{\"type\":\"page\",\"children\":[{\"type\":\"paragraph\",\"data\":"
       "{\"delta\":[{\"insert\":\"caf\xc3\"}]}}]}}",
       true},
      {"a page behind white space, cut short", "\xc2\xa0 {\"document\": [", true},
      {"a page behind a byte-order mark", "\xef\xbb\xbf" + std::string(empty_page), false},
      {"a page behind a byte-order mark, cut short", "\xef\xbb\xbf{\"document\": [", true},
      {"Markdown", "# Title\n\n- item\n", false},
      {"Markdown naming a document", "See \"document\": here", false},
      {"broken JSON of no page", R"({"title": "x",)", false},
      {"a JSON object of no page", R"({"documents": 1})", false},
      {"braces of text", "{ \"document\" is a word }", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_unreadable_document(c.content), c.unreadable) << c.what;
}

// Whatever white space surrounds a document, telling it apart and showing it agree: a text that
// is a document is shown as its Markdown.
TEST(Content, DocumentTestAndMarkdownAgreeOnWhiteSpace) {
  const std::string document = R"({"document":{"type":"page","children":[{"type":"divider"}]}})";
  for (const std::string_view space :
       {" \n\t", "\xc2\xa0", "\f", "\xe2\x80\x83", "\xe2\x80\xa8", "\r\n\xc2\x85"}) {
    const std::string content = std::string(space) + document + std::string(space);
    EXPECT_TRUE(is_block_document(content)) << content;
    EXPECT_EQ(content_to_markdown(content), "---\n") << content;
  }
}

// Text of blank lines alone sets no room aside for blocks it does not make.
TEST(Content, DocumentJsonRoomFollowsTheText) {
  const std::string json = markdown_to_document_json(std::nullopt, std::string(5 << 20, '\n'));
  EXPECT_EQ(json, empty_page);
  EXPECT_LE(json.capacity(), 2 * json.size() + 4096);
}

TEST(Content, StoresMarkdownAsDocumentJson) {
  EXPECT_EQ(markdown_to_document_json(std::nullopt, ""), empty_page);
  EXPECT_EQ(markdown_to_document_json("old content", "- [x] done"),
            "{\n  \"document\": {\n    \"type\": \"page\",\n    \"children\": [\n      {\n        "
            "\"type\": \"todo_list\",\n"
            "        \"data\": {\n          \"delta\": [\n            {\n              \"insert\": "
            "\"done\"\n            }\n"
            "          ],\n          \"checked\": true\n        }\n      }\n    ]\n  }\n}");
  const std::string markdown =
      "# T\n\nSome **bold** text.\n\n- [ ] a\n1. b\n\n```sh\necho `x`\n```\n\n---\n";
  EXPECT_EQ(content_to_markdown(markdown_to_document_json(std::nullopt, markdown)), markdown);
}

// Everyday notes come back from a save exactly as they were typed, and their summary shows them
// without backslashes.
TEST(Content, TypedTextComesBackAsTyped) {
  const std::string_view typed[] = {
      "List<String> items",
      "std::vector<int> v;",
      "Use <angle brackets> here",
      "line<br>break",
      "press <kbd>Ctrl</kbd>",
      "<div>\nhi\n</div>",
      "2*3",
      "$5*2 each",
      "~/dir/*.txt",
      "def f(*args, **kwargs):",
      "I <3 this",
      "-> and <-",
      "https://example.com/a_b*c",
      "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e_\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88_"
      "\xe3\x81\xa7\xe3\x81\x99",
      "Q&A; session",
      "2**8 = 256",
      "| x | y |\n|---|---|\n| a \\| b | pipe |",
      "\\*not emphasis\\* and &copy; as typed",
      "- item with 2*3\n- next <b>",
  };
  for (const std::string_view text : typed) {
    const std::string markdown = std::string(text) + "\n";
    EXPECT_EQ(content_to_markdown(markdown_to_document_json(std::nullopt, markdown)), markdown)
        << text;
  }
  EXPECT_EQ(strip_markdown(markdown_to_document_json(std::nullopt, "2**8 = 256")), "2**8 = 256");
  // The reopened table keeps its escaped pipe inside one cell of the preview.
  const std::string table = content_to_markdown(
      markdown_to_document_json(std::nullopt, "| x | y |\n|---|---|\n| a \\| b | pipe |"));
  std::string shown;
  for (const auto& line : gant::tui::md_view::render_markdown(table).lines) {
    for (const auto& span : line.spans) shown += span.content;
  }
  EXPECT_NE(shown.find("a | b"), std::string::npos) << shown;
  EXPECT_NE(shown.find("pipe"), std::string::npos) << shown;
}

// What a save changes of typed text: only what the block around the text needs, never the
// text's own Markdown; HTML stays in its list item.
TEST(Content, TypedTextComesBackWithOnlyTheEscapesItsBlockNeeds) {
  const struct {
    std::string_view typed;
    std::string_view reopened;
  } cases[] = {
      {"HTML tags to learn:\n\n- <pre> keeps spaces\n- <code> is inline\n\n## Next\n\n- [ ] task\n",
       "HTML tags to learn:\n\n- <pre> keeps spaces\n- <code> is inline\n\n## Next\n\n- [ ] "
       "task\n"},
      {"- <div>\n- foo\n", "- <div>\n- foo\n"},
      {"- <!-- TODO --> call bob\n- next\n\npara\n", "- <!-- TODO --> call bob\n- next\n\npara\n"},
      {"1. <!--\n2. b\n\nc\n", "1. <!--\n2. b\n\nc\n"},
      {"- a\n\n  <div>\n- b\n", "- a\n\n  <div>\n- b\n"},
      // Typed HTML stays as it is, inline or running on to the end.
      {"<pre> keeps spaces\n\nall the rest\n", "<pre> keeps spaces\n\nall the rest\n"},
      {"![i](a.png) <pre> b\n\nc\n", "![i](a.png) <pre> b\n\nc\n"},
      // A later line that would open a list once out of its indent is indented as far as a code
      // block's.
      {"Price: $5*2 per unit\n\t- discount applies\n",
       "Price: $5*2 per unit\n    - discount applies\n"},
      {"Copy from C:\\data\n\t- then run\n", "Copy from C:\\data\n    - then run\n"},
      {"\\`t`\n1\\. n\n", "\\`t`\n1\\. n\n"},
      // After raw HTML that ends on its line, a line reads as at a block's start.
      {"- <!-- c -->\n  ===\n", "- <!-- c -->\n  ===\n"},
  };
  for (const auto& c : cases) {
    const std::string stored = markdown_to_document_json(std::nullopt, c.typed);
    const std::string reopened = content_to_markdown(stored);
    EXPECT_EQ(reopened, c.reopened) << c.typed;
    EXPECT_EQ(markdown_to_document_json(std::nullopt, reopened), stored) << c.typed;
  }
}

// A page another program wrote holds plain text with formatting in attributes, an image with a
// caption and blocks the writer must escape. After the user edits one block, every other block
// is stored as it was, and the page reads as the user's Markdown does.
TEST(Content, BlocksTheUserLeftKeepTheirStoredForm) {
  const auto paragraph = [](std::string_view ops) {
    return R"({"type":"paragraph","data":{"delta":[)" + std::string(ops) + "]}}";
  };
  const std::string untouched[] = {
      paragraph(R"({"insert":"Run __init__.py first"})"),
      paragraph(R"({"insert":"# not a heading"})"),
      paragraph(
          R"({"insert":"plain "},{"insert":"bold","attributes":{"bold":true,"color":"red"}})"),
      paragraph(""),
      paragraph(R"({"insert":"<!-- draft"})"),
      R"({"type":"image","data":{"delta":[{"insert":"pic"}],"url":"u.png","caption":[{"insert":"c"}]}})",
      R"({"type":"callout","data":{"delta":[{"insert":"careful"}],"icon":"!"}})",
      R"({"type":"ordered_list","data":{"delta":[{"insert":"third"}],"order":3}})",
      // Other programs' blocks beyond what this program writes.
      R"({"type":"bullet_list","id":"n1","data":{"delta":[{"insert":"parent"}]},"children":[{"type":"bullet_list","data":{"delta":[{"insert":"child"}]}}]})",
      R"({"type":"todo_list","data":{"delta":[{"insert":"done"}],"checked":1}})",
      R"({"type":"toggle_list","data":{"delta":[{"insert":"Details"}]},"children":[{"type":"paragraph","data":{"delta":[{"insert":"hidden"}]}}]})",
      paragraph(R"({"insert":"see "},{"insert":{"image":"x.png"}})"),
      R"({"type":"heading3","data":{"delta":[{"insert":"Heading"}],"level":3}})",
      // Text the writer takes otherwise, and nulls for absent fields, right before the edit.
      R"({"type":"quote","data":{"delta":[{"insert":"quoted\n"}]}})",
      paragraph(R"({"insert":"one\r\ntwo"})"),
      R"({"type":"code","data":{"delta":[{"insert":"x"}],"language":null}})",
  };
  const std::string edited_block = R"({"type":"heading2","data":{"delta":[{"insert":"Edit me"}]}})";
  std::string page = R"({"document":{"type":"page","children":[)";
  for (const std::string& block : untouched) page += block + ",";
  page += edited_block + "," + paragraph(R"({"insert":"last"})") + "]}}";

  const std::string markdown = content_to_markdown(page);
  ASSERT_NE(markdown.find("## Edit me"), std::string::npos) << markdown;
  std::string edited = markdown;
  edited.replace(edited.find("Edit me"), 7, "Edited");
  const std::string stored = markdown_to_document_json(page, edited);

  const auto blocks = [](std::string_view json) {
    return nlohmann::json::parse(json)["document"]["children"];
  };
  const auto saved = blocks(stored);
  ASSERT_EQ(saved.size(), std::size(untouched) + 2) << stored;
  for (std::size_t i = 0; i < std::size(untouched); ++i)
    EXPECT_EQ(saved[i], nlohmann::json::parse(untouched[i])) << i;
  EXPECT_EQ(saved[std::size(untouched)],
            nlohmann::json::parse(R"({"type":"heading2","data":{"delta":[{"insert":"Edited"}]}})"));
  EXPECT_EQ(saved.back(), blocks(page).back());
  EXPECT_EQ(content_to_markdown(stored), edited);

  // Saved unchanged, the page keeps every block; blocks moved or gone still come out right.
  EXPECT_EQ(blocks(markdown_to_document_json(page, markdown)), blocks(page));
  // Text that runs on past the page's, or stops short of it, is not the page unchanged.
  for (const std::string& changed :
       {markdown + "\nmore\n", markdown.substr(0, markdown.rfind("\nlast\n"))})
    EXPECT_EQ(content_to_markdown(markdown_to_document_json(page, changed)), changed);
  const std::string moved = "last\n\n" + markdown.substr(0, markdown.rfind("\nlast\n"));
  const auto reordered = blocks(markdown_to_document_json(page, moved));
  EXPECT_EQ(reordered.front(), blocks(page).back());
  EXPECT_EQ(content_to_markdown(markdown_to_document_json(page, moved)), moved);
  // The empty paragraph, which shows nothing, stays.
  auto only_this = blocks(markdown_to_document_json(std::nullopt, "only this"));
  only_this.push_back(nlohmann::json::parse(paragraph("")));
  EXPECT_EQ(blocks(markdown_to_document_json(page, "only this")), only_this);
}

// Other programs' blocks keep their stored form through a save of the page unchanged, byte for
// byte, and through an edit of the block before or after them: whatever ends their lines, blocks
// that show nothing, raw HTML whose end its own lines decide, a page behind a byte-order mark.
TEST(Content, OtherProgramsBlocksOutliveAnEditElsewhere) {
  const struct {
    std::string_view what;
    std::string_view blocks;  // JSON, in a page's list of blocks
    bool marked = false;      // the page starts with a byte-order mark
  } cases[] = {
      {"a CR alone before a line of a list item",
       R"({"type":"paragraph","data":{"delta":[{"insert":"a\r- b"}]}})"},
      {"a CR alone before a line of a heading",
       R"({"type":"paragraph","data":{"delta":[{"insert":"a\r# b"}]}})"},
      {"a CR alone between words", R"({"type":"paragraph","data":{"delta":[{"insert":"a\rb"}]}})"},
      {"a CR alone ending the text", R"({"type":"paragraph","data":{"delta":[{"insert":"a\r"}]}})"},
      {"a quote with a CR alone before a quote mark",
       R"({"type":"quote","data":{"delta":[{"insert":"q\r> r"}]}})"},
      {"an item with a CR alone",
       R"({"type":"bullet_list","data":{"delta":[{"insert":"x\r- y"}]}})"},
      {"a heading with a CR alone", R"({"type":"heading2","data":{"delta":[{"insert":"a\rb"}]}})"},
      {"code with a CR alone", R"({"type":"code","data":{"delta":[{"insert":"x\ry"}]}})"},
      {"code with CR LF", R"({"type":"code","data":{"delta":[{"insert":"x\r\ny"}]}})"},
      {"code with a NUL", R"({"type":"code","data":{"delta":[{"insert":"x\u0000y"}]}})"},
      {"code holding runs of both fence marks",
       R"({"type":"code","data":{"delta":[{"insert":"a\n```` b\n~~~"}],"language":"cpp"}})"},
      {"code opening and ending with a line end, with tabs",
       R"({"type":"code","data":{"delta":[{"insert":"\n\tx\t\n"}]}})"},
      {"code of a line end alone", R"({"type":"code","data":{"delta":[{"insert":"\n"}]}})"},
      {"code whose language holds a backquote",
       R"({"type":"code","data":{"delta":[{"insert":"x"}],"language":"~`"}})"},
      {"code whose language has spaces around it",
       R"({"type":"code","data":{"delta":[{"insert":"x"}],"language":" cpp "}})"},
      {"code whose language holds a line end",
       R"({"type":"code","data":{"delta":[{"insert":"x"}],"language":"a\nb"}})"},
      {"code whose language is not ASCII",
       R"({"type":"code","data":{"delta":[{"insert":"x"}],"language":"日本\u00a0"}})"},
      {"CR LF before a line of a list item",
       R"({"type":"paragraph","data":{"delta":[{"insert":"a\r\n- b"}]}})"},
      {"an item with CR LF", R"({"type":"bullet_list","data":{"delta":[{"insert":"x\r\n- y"}]}})"},
      {"LF before a line of a list item",
       R"({"type":"paragraph","data":{"delta":[{"insert":"a\n- b"}]}})"},
      {"an empty paragraph of empty data", R"({"type":"paragraph","data":{}})"},
      {"an empty paragraph of an empty delta", R"({"type":"paragraph","data":{"delta":[]}})"},
      {"an empty paragraph of an empty insert",
       R"({"type":"paragraph","data":{"delta":[{"insert":""}]}})"},
      {"an empty paragraph without data", R"({"type":"paragraph"})"},
      {"an empty paragraph of null data", R"({"type":"paragraph","data":null})"},
      {"empty paragraphs of each form in a row",
       R"({"type":"paragraph","data":{}},{"type":"paragraph"},{"type":"paragraph","data":null})"},
      {"an ordered item numbered past what a marker holds",
       R"({"type":"ordered_list","data":{"delta":[{"insert":"a"}],"order":1}},)"
       R"({"type":"ordered_list","data":{"delta":[{"insert":"b"}],"order":4294967295}})"},
      {"ordered items apart by blocks that show nothing",
       R"({"type":"ordered_list","data":{"delta":[{"insert":"a"}],"order":1}},)"
       R"({"type":"paragraph","data":{}},)"
       R"({"type":"ordered_list","data":{"delta":[{"insert":"b"}],"order":5}},)"
       R"({"type":"quote","data":{"delta":[]}},)"
       R"({"type":"ordered_list","data":{"delta":[{"insert":"c"}],"order":9}})"},
      {"an item of a declaration and a list line",
       R"({"type":"bullet_list","data":{"delta":[{"insert":"<!DOCTYPE x>\n- y"}]}})"},
      {"an item whose HTML block a line of blanks ends",
       R"({"type":"bullet_list","data":{"delta":[{"insert":"<div>\n  \n- x"}]}})"},
      {"raw HTML left open before a paragraph",
       R"({"type":"paragraph","data":{"delta":[{"insert":"<pre"}]}},)"
       R"({"type":"paragraph","data":{"delta":[{"insert":"b"}]}})"},
      {"a page behind a byte-order mark",
       R"({"type":"paragraph","data":{"delta":[{"insert":"plain"}]}})", true},
      {"a CR alone in a page behind a byte-order mark",
       R"({"type":"paragraph","data":{"delta":[{"insert":"a\r- b"}]}})", true},
  };
  const auto paragraph = [](std::string_view text) {
    return nlohmann::ordered_json::parse(R"({"type":"paragraph","data":{"delta":[{"insert":")" +
                                         std::string(text) + R"("}]}})");
  };
  const auto blocks = [](std::string_view json) {
    if (json.starts_with("\xef\xbb\xbf")) json.remove_prefix(3);
    return nlohmann::ordered_json::parse(json)["document"]["children"];
  };
  for (const auto& c : cases) {
    const std::string compact = R"({"document":{"type":"page","children":[)" +
                                paragraph("first").dump() + "," + std::string(c.blocks) + "," +
                                paragraph("last").dump() + "]}}";
    // Laid out as this program writes a page.
    const std::string page =
        (c.marked ? "\xef\xbb\xbf" : "") + nlohmann::ordered_json::parse(compact).dump(2);
    const std::string markdown = content_to_markdown(page);
    const bool shown = markdown.starts_with("first\n\n") && markdown.ends_with("\n\nlast\n");
    EXPECT_TRUE(shown) << c.what << ": " << markdown;
    if (!shown) continue;
    EXPECT_EQ(markdown_to_document_json(page, markdown), page) << c.what;

    std::string first_edited = markdown;
    first_edited.replace(0, 5, "First!");
    std::string last_edited = markdown;
    last_edited.replace(last_edited.size() - 5, 4, "Last!");
    for (const auto& [edited, at, text] :
         {std::tuple{first_edited, std::size_t{0}, "First!"},
          std::tuple{last_edited, blocks(page).size() - 1, "Last!"}}) {
      const std::string stored = markdown_to_document_json(page, edited);
      auto expected = blocks(page);
      expected[at] = paragraph(text);
      EXPECT_EQ(blocks(stored), expected) << c.what << ", " << text << ":\n" << stored;
      EXPECT_EQ(stored.starts_with("\xef\xbb\xbf"), c.marked) << c.what << ", " << text;
    }
  }
}

// Another program's blocks that show nothing cannot be seen to be removed: edits around them keep
// them, in their place.
TEST(Content, BlocksThatShowNothingOutliveEditsAroundThem) {
  const auto paragraph = [](std::string_view text) {
    return R"({"type":"paragraph","data":{"delta":[{"insert":")" + std::string(text) + R"("}]}})";
  };
  const std::string embed = R"({"type":"embed","data":{"src":"x.png"}})";
  const std::string mention = R"({"type":"paragraph","data":{"delta":[{"insert":{"user":"u"}}]}})";
  const std::string page = R"({"document":{"type":"page","children":[)" + embed + "," +
                           paragraph("a") + "," + mention + "," + paragraph("b") + "," + embed +
                           "]}}";
  const auto blocks = [](std::string_view json) {
    return nlohmann::json::parse(json)["document"]["children"];
  };
  const auto as_json = [&](std::initializer_list<std::string> children) {
    nlohmann::json out = nlohmann::json::array();
    for (const std::string& child : children) out.push_back(nlohmann::json::parse(child));
    return out;
  };
  const std::string markdown = content_to_markdown(page);
  std::string edited = markdown;
  edited.replace(edited.find('b'), 1, "B");
  EXPECT_EQ(blocks(markdown_to_document_json(page, edited)),
            as_json({embed, paragraph("a"), mention, paragraph("B"), embed}));
  EXPECT_EQ(blocks(markdown_to_document_json(page, "A\n\nb")),
            as_json({embed, paragraph("A"), mention, paragraph("b"), embed}));
  EXPECT_EQ(blocks(markdown_to_document_json(page, "")), as_json({embed, mention, embed}));
}

// What another program gave the page and its wrapper beside the blocks, and an empty paragraph it
// gave null data, outlive an edit beside them.
TEST(Content, WhatOtherProgramsGaveThePageOutlivesAnEdit) {
  const std::string empty = R"({"type":"paragraph","data":null})";
  const std::string page = R"({"version":2,"document":{"type":"doc","meta":{"by":"x"},"children":[)"
                           R"({"type":"paragraph","data":{"delta":[{"insert":"a"}]}},)" +
                           empty + "]}}";
  for (const std::string_view edited : {"b", ""}) {
    const auto stored = nlohmann::json::parse(markdown_to_document_json(page, edited));
    EXPECT_EQ(stored["version"], 2) << edited;
    EXPECT_EQ(stored["document"]["type"], "doc") << edited;
    EXPECT_EQ(stored["document"]["meta"], nlohmann::json::parse(R"({"by":"x"})")) << edited;
    EXPECT_EQ(stored["document"]["children"].back(), nlohmann::json::parse(empty)) << edited;
  }
}

}  // namespace
}  // namespace vesk::content_utils
