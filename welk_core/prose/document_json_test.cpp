/*
 * Tests the JSON form of a document: serialize_document writes one fixed pretty-printed layout,
 * parse_document_wrapper reads that layout and looser forms other writers produce, and
 * document_json_to_markdown must agree with parsing followed by document_to_markdown. The
 * every_field model and the every_field_json text are one pair, used to check writing, reading and
 * both Markdown paths. Blocks and page members outside the model are read into the wrapper, kept,
 * and written back after the model's members. Malformed input is refused with a message, and
 * to_string adds its position.
 */
#include "welk_core/prose/document_json.hpp"

#include "welk_core/prose/document_to_markdown.hpp"

#include <gtest/gtest.h>

namespace welk_core::prose {
namespace {

// Sets each BlockData field at least once. The blocks' data is absent (the divider, written
// without a "data" key), present but empty (the paragraph, written as {}), or partly set, and
// equality with the parsed text checks both directions.
DocumentContent every_field() {
  BlockData code;
  code.delta = std::vector{DeltaOp{"say \"hi\" \\ \b\t\n\f\r\x01\x1f\x7f / é 😀", std::nullopt}};
  code.language = "c++";
  BlockData todo;
  // Attributes that are present but empty are written as "attributes": {}, while the code block's
  // absent attributes leave the key out.
  todo.delta = std::vector{DeltaOp{"t", AttributeMap{}}};
  todo.checked = false;
  BlockData ordered;
  // An empty delta is still written as [], and order 0 is written too: the presence of the
  // optional, not its value, decides what appears.
  ordered.delta = std::vector<DeltaOp>{};
  ordered.order = 0;
  BlockData image;
  // Given in the order strike, bold, link, list, the attributes are written sorted by key, with
  // the nested object, the array, the fraction and the null kept.
  image.delta =
      std::vector{DeltaOp{"a", nlohmann::json{{"strike", true},
                                              {"bold", true},
                                              {"link", {{"href", "u"}, {"n", {1, 2.5, nullptr}}}},
                                              {"list", nlohmann::json::array()}}
                                   .get<AttributeMap>()}};
  image.url = "https://x.y/p.png";
  image.caption = std::vector{DeltaOp{"cap", std::nullopt}};
  BlockData callout;
  // A callout without a delta writes no "delta" key; order 4294967295 is the largest u32 and is
  // written in full.
  callout.icon = "💡";
  callout.order = 4294967295U;
  callout.checked = true;
  // The page type holds a quote, so the document's own type string is escaped as well.
  return DocumentContent{
      "pa\"ge",
      {Block{BlockType::Code, code}, Block{BlockType::TodoList, todo},
       Block{BlockType::OrderedList, ordered}, Block{BlockType::Divider, std::nullopt},
       Block{BlockType::Image, image}, Block{BlockType::Callout, callout},
       Block{BlockType::Paragraph, BlockData{}}}};
}

// Written out by hand: layout, key order, omitted fields and escapes are the stored format.
// DEL (U+007F) is no control character to escape: it stands as itself, spliced in as "\x7f".
constexpr std::string_view every_field_json = R"({
  "document": {
    "type": "pa\"ge",
    "children": [
      {
        "type": "code",
        "data": {
          "delta": [
            {
              "insert": "say \"hi\" \\ \b\t\n\f\r\u0001\u001f)"
                                              "\x7f"
                                              R"( / é 😀"
            }
          ],
          "language": "c++"
        }
      },
      {
        "type": "todo_list",
        "data": {
          "delta": [
            {
              "insert": "t",
              "attributes": {}
            }
          ],
          "checked": false
        }
      },
      {
        "type": "ordered_list",
        "data": {
          "delta": [],
          "order": 0
        }
      },
      {
        "type": "divider"
      },
      {
        "type": "image",
        "data": {
          "delta": [
            {
              "insert": "a",
              "attributes": {
                "bold": true,
                "link": {
                  "href": "u",
                  "n": [
                    1,
                    2.5,
                    null
                  ]
                },
                "list": [],
                "strike": true
              }
            }
          ],
          "url": "https://x.y/p.png",
          "caption": [
            {
              "insert": "cap"
            }
          ]
        }
      },
      {
        "type": "callout",
        "data": {
          "checked": true,
          "icon": "💡",
          "order": 4294967295
        }
      },
      {
        "type": "paragraph",
        "data": {}
      }
    ]
  }
})";

// The whole text is compared, so the two-space indent, ": " after each key and the lack of a final
// line feed are all part of the format.
TEST(DocumentJson, WritesTheStoredLayoutByteForByte) {
  EXPECT_EQ(serialize_document(every_field()), every_field_json);
  // An empty child list is written as [] on one line rather than opened over two.
  EXPECT_EQ(serialize_document(DocumentContent{"page", {}}),
            "{\n  \"document\": {\n    \"type\": \"page\",\n    \"children\": []\n  }\n}");
}

// Each invalid sequence becomes one U+FFFD: the delta's bytes give a, one replacement, b, one
// replacement, and the URL's single byte gives one.
TEST(DocumentJson, WritesInvalidUtf8AsReplacementCharacter) {
  BlockData data;
  data.delta =
      std::vector{DeltaOp{"a\xff"
                          "b\xe2\x82",
                          std::nullopt}};
  // A URL is checked the same way as delta text.
  data.url = "\xc0";
  const std::string json =
      serialize_document(DocumentContent{"page", {Block{BlockType::Image, data}}});
  // Only the two values are looked for; the whole JSON is printed when either is missing.
  EXPECT_NE(json.find(R"("insert": "a�b�")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("url": "�")"), std::string::npos) << json;
}

// Reading the stored layout yields a model equal to every_field, and writing that model gives back
// the same bytes, so nothing is lost either way.
TEST(DocumentJson, ReadsWhatItWrites) {
  const auto read = parse_document_wrapper(every_field_json);
  // ASSERT stops the test before read-> is used on a failed result; the reason is printed.
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(read->document, every_field());
  EXPECT_EQ(serialize_document(read->document), every_field_json);

  // Compact input without any white space is read as well.
  const auto empty = parse_document_wrapper(R"({"document":{"type":"page","children":[]}})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->document.children.empty());
}

// Forms other writers produce: nulls for absent fields (read as absent, written back as they were),
// unknown keys around the blocks, records as arrays, a block type as an object, escapes, white
// space around the value.
TEST(DocumentJson, ReadsTheLenientForms) {
  // Each case pairs an input with the child list expected after the read document is written and
  // compacted.
  const struct {
    const char* json;
    const char* written_children;  // the children as written back, on one line
  } cases[] = {
      {R"({"document":{"type":"page","children":[{"type":"divider","data":null}]}})",
       R"([{"type":"divider","data":null}])"},
      {R"({"document":{"type":"page","children":[{"type":"todo_list","data":{"delta":null,"checked":false,"order":null}}]}})",
       R"([{"type":"todo_list","data":{"delta":null,"checked":false,"order":null}}])"},
      {R"({"x":1,"document":{"type":"page","y":[{}],"children":[{"type":"quote","data":{"delta":[{"insert":"a","attributes":null}]}}]}})",
       R"([{"type":"quote","data":{"delta":[{"insert":"a"}]}}])"},
      {R"([["page",[["code",[[{"insert":"x"}],null,"c",null,null,null,7]]]]])",
       R"([{"type":"code","data":{"delta":[{"insert":"x"}],"language":"c","order":7}}])"},
      {R"({"document":{"type":"page","children":[{"type":{"heading2":null}}]}})",
       R"([{"type":"heading2"}])"},
      {R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"\u00e9\ud83d\ude00\/","attributes":{"strike":true,"bold":true}}]}}]}})",
       R"([{"type":"paragraph","data":{"delta":[{"insert":"é😀/","attributes":{"bold":true,"strike":true}}]}}])"},
      {" \n\t{\"document\":{\"type\":\"other\",\"children\":[]}}\r\n ", "[]"},
  };
  // The written text is parsed as ordered_json, so dump keeps the writer's key order while
  // dropping its layout.
  for (const auto& c : cases) {
    const auto read = parse_document_wrapper(c.json);
    ASSERT_TRUE(read) << c.json << ": " << read.error().to_string();
    const auto written = nlohmann::ordered_json::parse(serialize_document(read->document));
    EXPECT_EQ(written["document"]["children"].dump(), c.written_children) << c.json;
  }
  // cases[6] is the padded one: the page type may be any string, not only one of the block types.
  EXPECT_EQ(parse_document_wrapper(cases[6].json)->document.type, "other");
  // cases[1] gave delta and order as null; the read data equals data holding only checked, so
  // those nulls are not held as field values even though they are written back.
  const auto todo = parse_document_wrapper(cases[1].json);
  ASSERT_TRUE(todo);
  EXPECT_EQ(todo->document.children[0].type, BlockType::TodoList);
  BlockData unchecked;
  unchecked.checked = false;
  EXPECT_EQ(todo->document.children[0].data, unchecked);
}

// What other programs give the page and its wrapper beside the model is written back after the
// model's members; a page given as an array of its values holds nothing more.
TEST(DocumentJson, KeepsMembersOtherProgramsGaveThePage) {
  // Members the model lacks are written after its own: "y" after type and children, "x" after
  // document, and type before meta even when the input put type last.
  const struct {
    const char* json;
    const char* written;  // compact
  } cases[] = {
      {R"({"x":1,"document":{"type":"doc","y":[{}],"children":[]}})",
       R"({"document":{"type":"doc","children":[],"y":[{}]},"x":1})"},
      {R"({"document":{"children":[{"type":"divider"}],"meta":{"v":[1,"a\"b"]},"type":"page"},"z":null})",
       R"({"document":{"type":"page","children":[{"type":"divider"}],"meta":{"v":[1,"a\"b"]}},"z":null})"},
      {R"({"document":["page",[]]})", R"({"document":{"type":"page","children":[]}})"},
  };
  for (const auto& c : cases) {
    const auto read = parse_document_wrapper(c.json);
    ASSERT_TRUE(read) << c.json << ": " << read.error().to_string();
    const std::string written = serialize_document(*read);
    EXPECT_EQ(nlohmann::ordered_json::parse(written).dump(), c.written) << c.json;
    // Reading the written text again gives an equal wrapper, so the kept members survive a second
    // round.
    EXPECT_EQ(*parse_document_wrapper(written), *read) << c.json;
  }
  // Kept members are laid out in the same indented style as the model's.
  EXPECT_EQ(serialize_document(*parse_document_wrapper(cases[1].json)), R"({
  "document": {
    "type": "page",
    "children": [
      {
        "type": "divider"
      }
    ],
    "meta": {
      "v": [
        1,
        "a\"b"
      ]
    }
  },
  "z": null
})");
}

// Other programs' blocks that hold what the model lacks are kept as stored and written back whole;
// the page shows what it can of them: the model's type (a paragraph for any other), the text of
// the operations that are text, a done box given as a number, and the blocks nested in them.
TEST(DocumentJson, KeepsBlocksBeyondTheModelAsStoredAndShowsWhatItCan) {
  // Each foreign block is placed in a page and followed by a divider. A toggle shows as a
  // paragraph with its child after it, a non-text insert is dropped, checked 1 ticks the box, list
  // children indent to their parent's text (four spaces past "10. "), an order beyond u32 shows as
  // 1, heading7 is a paragraph, the later of two insert keys wins, and a bare string shows only a
  // line end.
  const struct {
    const char* block;
    const char* markdown;
  } cases[] = {
      {R"({"type":"toggle","data":{"delta":[{"insert":"Open me"}]},"children":[{"type":"paragraph","data":{"delta":[{"insert":"inside"}]}}]})",
       "Open me\n\ninside\n"},
      {R"({"type":"paragraph","id":"b1","data":{"delta":[{"insert":"Hi "},{"insert":{"mention":"u1"}},{"insert":"there","attributes":{"bold":true}}]}})",
       "Hi **there**\n"},
      {R"({"type":"todo_list","data":{"delta":[{"insert":"done"}],"checked":1}})", "- [x] done\n"},
      {R"({"type":"bullet_list","data":{"delta":[{"insert":"parent"}]},"children":[{"type":"bullet_list","data":{"delta":[{"insert":"child"}]},"children":[{"type":"ordered_list","data":{"delta":[{"insert":"deep"}],"order":3}}]},{"type":"todo_list","data":{"delta":[{"insert":"task"}],"checked":true}}]})",
       "- parent\n  - child\n    3. deep\n  - [x] task\n"},
      {R"({"type":"ordered_list","data":{"delta":[{"insert":"ten"}],"order":10},"children":[{"type":"quote","data":{"delta":[{"insert":"q"}]}},{"type":"code","data":{"delta":[{"insert":"x"}]}}]})",
       "10. ten\n    > q\n\n    ```\n    x\n    ```\n"},
      {R"({"type":"heading2","data":{"delta":[{"insert":"T"}],"align":"center"}})", "## T\n"},
      {R"({"type":"heading7","data":{"delta":[{"insert":"x"}]}})", "x\n"},
      {R"({"type":"ordered_list","data":{"delta":[{"insert":"a"}],"order":4294967296}})", "1. a\n"},
      {R"({"type":"quote","data":{"delta":[{"insert":"a","insert":"b"}]}})", "> b\n"},
      {R"({"data":{"delta":[{"insert":"no type"}]}})", "no type\n"},
      {R"("a block that is a text")", "\n"},
  };
  // The divider after each case checks that keeping one block as stored leaves the block after it
  // read into the model.
  for (const auto& c : cases) {
    const std::string json = std::string(R"({"document":{"type":"page","children":[)") + c.block +
                             R"(,{"type":"divider"}]}})";
    const auto read = parse_document_wrapper(json);
    ASSERT_TRUE(read) << c.block << ": " << read.error().to_string();
    const std::vector<Block>& blocks = read->document.children;
    ASSERT_EQ(blocks.size(), 2U) << c.block;
    // stored holds the block's text exactly as it stood in the input.
    EXPECT_EQ(blocks[0].stored, c.block);
    // A block the model holds whole has no stored text.
    EXPECT_FALSE(blocks[1].stored) << c.block;
    EXPECT_EQ(document_to_markdown(*read), std::string(c.markdown) + "\n---\n") << c.block;
    // The streaming path must give the same Markdown as reading and then writing.
    EXPECT_EQ(*document_json_to_markdown(json), document_to_markdown(*read)) << c.block;

    // The written block is compared as parsed JSON, since its layout follows the page around it.
    const std::string written = serialize_document(read->document);
    EXPECT_EQ(nlohmann::ordered_json::parse(written)["document"]["children"][0],
              nlohmann::ordered_json::parse(c.block))
        << c.block;
    // Reading the written page back gives an equal wrapper.
    EXPECT_EQ(*parse_document_wrapper(written), *read) << c.block;
  }

  // Laid out as the page around it, its white space and escapes as another program wrote them.
  const auto spaced = parse_document_wrapper(
      "{\"document\":{\"type\":\"page\",\"children\":[ {\"type\" : \"embed\",\n"
      "\"data\":{\"src\":\"a\\\"b\\u00e9\",\"size\":[1, 2.50],\"m\":{}}} ]}}");
  ASSERT_TRUE(spaced);
  EXPECT_EQ(serialize_document(spaced->document), R"({
  "document": {
    "type": "page",
    "children": [
      {
        "type": "embed",
        "data": {
          "src": "a\"b\u00e9",
          "size": [
            1,
            2.50
          ],
          "m": {}
        }
      }
    ]
  }
})");
}

// Each malformed input must fail with exactly the listed message; the message itself carries no
// position.
TEST(DocumentJson, RefusesMalformedDocumentsWithTheirReason) {
  // The model's accepted block types, in the order the messages give them.
  const std::string one_of =
      "one of `paragraph`, `heading1`, `heading2`, `heading3`, `heading4`, `heading5`, `heading6`, "
      "`quote`, "
      "`code`, `bullet_list`, `todo_list`, `ordered_list`, `divider`, `image`, `callout`";
  const std::string delta_op = "data did not match any variant of untagged enum DeltaOp";
  // Wraps one block in an otherwise complete page.
  auto page = [](const std::string& block) {
    return R"({"document":{"type":"page","children":[)" + block + "]}}";
  };
  // Blocks in array form are read strictly: an unknown type, a non-text insert, array attributes,
  // an extra operation key or a duplicate field each fail, whereas an object block with an unknown
  // type such as heading7 is kept as stored.
  const struct {
    std::string json;
    std::string message;
  } cases[] = {
      {"{}", "missing field `document`"},
      {R"({"document":{"children":[]}})", "missing field `type`"},
      {R"({"document":{"type":"page"}})", "missing field `children`"},
      {R"({"document":{"type":"a","type":"b","children":[]}})", "duplicate field `type`"},
      {R"({"document":{"type":"page","children":{}}})", "invalid type: map, expected a sequence"},
      // A block given as its values in order holds nothing beyond the model, so it is read as
      // the model's record.
      {page(R"(["heading7"])"), "unknown variant `heading7`, expected " + one_of},
      {page(R"(["bullet-list"])"), "unknown variant `bullet-list`, expected " + one_of},
      {page(R"(["quote",{"delta":[{"insert":5}]}])"), delta_op},
      {page(R"(["quote",{"delta":[{"insert":"a","attributes":[]}]}])"), delta_op},
      {page(R"(["quote",{"delta":[{"insert":"a","id":1}]}])"), delta_op},
      {page(R"(["quote",{"url":"a","url":"b"}])"), "duplicate field `url`"},
      {page(R"(["ordered_list",{"order":-1}])"), "invalid value: integer `-1`, expected u32"},
      {R"({"document":{"type":"page","children":[]}} x)", "trailing characters"},
  };
  for (const auto& c : cases) {
    const auto read = parse_document_wrapper(c.json);
    ASSERT_FALSE(read) << c.json;
    EXPECT_EQ(read.error().message, c.message) << c.json;
  }
  const auto positioned = parse_document_wrapper("{\n  \"document\": 1\n}x");
  ASSERT_FALSE(positioned);
  EXPECT_EQ(positioned.error().to_string(),
            "invalid type: integer `1`, expected struct DocumentContent at line 2 column 15");

  // Past the nesting limit inside an operation, in its attributes or in a key it does not know, in
  // a key of a block, which is kept whole, and in a key of the page, kept as well.
  const auto nested = [](std::string_view before, std::string_view after) {
    // Nests 130 arrays between the two texts; each place below must be refused, whether the model
    // reads it or keeps it raw.
    return std::string(before) + std::string(130, '[') + std::string(130, ']') + std::string(after);
  };
  const std::string page_start =
      R"({"document":{"type":"page","children":[{"type":"quote","data":{"delta":[{"insert":"a",)";
  // Deep inside an operation's attributes.
  EXPECT_FALSE(parse_document_wrapper(nested(page_start + R"("attributes":{"x":)", "}}]}}]}}")));
  // Deep inside an operation key the model does not know.
  EXPECT_FALSE(parse_document_wrapper(nested(page_start + R"("x":)", "}]}}]}}")));
  // Deep inside an unknown key of a block, which would otherwise be kept whole.
  EXPECT_FALSE(parse_document_wrapper(
      nested(R"({"document":{"type":"page","children":[{"type":"divider","x":)", "}]}}")));
  // Deep inside an unknown member of the page.
  EXPECT_FALSE(
      parse_document_wrapper(nested(R"({"document":{"type":"page","children":[],"x":)", "}}")));
}

// Reading straight into Markdown gives what reading the document and writing it out gives, and
// fails where that read fails, also after blocks were already written.
TEST(DocumentJson, ReadsStraightIntoTheSameMarkdown) {
  // Four texts must be refused: a second children key, a missing type, trailing characters and
  // children as a map. In the first three a divider comes before the fault, so Markdown is already
  // produced when reading fails. Another gives type after children, and one gives the page in
  // array form.
  const std::string texts[] = {
      std::string(every_field_json),
      R"({"document":{"type":"page","children":[]}})",
      R"({"document":{"children":[{"type":"bullet_list","data":{"delta":[{"insert":"a"}]}},{"type":"ordered_list","data":{"delta":[{"insert":"b"}],"order":3}},{"type":"paragraph","data":{"delta":[{"insert":"c"}]}}],"type":"x"}})",
      R"([["page",[["quote",[[{"insert":"q\nr"}],null,null,null,null,null,null]],{"type":{"divider":null}}]]])",
      R"({"x":[1],"document":{"type":"page","children":[{"type":"heading2","data":{"delta":[{"insert":"T","attributes":{"bold":true}}]}}]}})",
      R"({"document":{"type":"page","children":[{"type":"divider"},{"type":"heading9"}]}})",
      R"({"document":{"type":"page","children":[{"type":"divider"}],"children":[]}})",
      R"({"document":{"children":[{"type":"divider"}]}})",
      R"({"document":{"type":"page","children":[{"type":"divider"}]}} x)",
      R"({"document":{"type":"page","children":{}}})",
  };
  for (const std::string& text : texts) {
    const auto wrapper = parse_document_wrapper(text);
    const auto markdown = document_json_to_markdown(text);
    // Both must succeed or both fail; the Markdown is compared only when reading succeeded.
    ASSERT_EQ(markdown.has_value(), wrapper.has_value()) << text;
    if (wrapper) {
      EXPECT_EQ(*markdown, document_to_markdown(*wrapper)) << text;
    }
  }
}

}  // namespace
}  // namespace welk_core::prose
