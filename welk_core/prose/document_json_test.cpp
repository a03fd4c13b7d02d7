#include "welk_core/prose/document_json.hpp"

#include <gtest/gtest.h>

namespace welk_core::prose {
namespace {

DocumentContent every_field() {
  BlockData code;
  code.delta = std::vector{DeltaOp{"say \"hi\" \\ \b\t\n\f\r\x01\x1f / é 😀", std::nullopt}};
  code.language = "c++";
  BlockData todo;
  todo.delta = std::vector{DeltaOp{"t", AttributeMap{}}};
  todo.checked = false;
  BlockData ordered;
  ordered.delta = std::vector<DeltaOp>{};
  ordered.order = 0;
  BlockData image;
  image.delta = std::vector{DeltaOp{"a", nlohmann::json{{"strike", true},
                                                          {"bold", true},
                                                          {"link", {{"href", "u"}, {"n", {1, 2.5, nullptr}}}},
                                                          {"list", nlohmann::json::array()}}
                                             .get<AttributeMap>()}};
  image.url = "https://x.y/p.png";
  image.caption = std::vector{DeltaOp{"cap", std::nullopt}};
  BlockData callout;
  callout.icon = "💡";
  callout.order = 4294967295U;
  callout.checked = true;
  return DocumentContent{"pa\"ge",
                         {Block{BlockType::Code, code}, Block{BlockType::TodoList, todo},
                          Block{BlockType::OrderedList, ordered}, Block{BlockType::Divider, std::nullopt},
                          Block{BlockType::Image, image}, Block{BlockType::Callout, callout},
                          Block{BlockType::Paragraph, BlockData{}}}};
}

// Written out by hand: layout, key order, omitted fields and escapes are the stored format.
constexpr std::string_view every_field_json = R"({
  "document": {
    "type": "pa\"ge",
    "children": [
      {
        "type": "code",
        "data": {
          "delta": [
            {
              "insert": "say \"hi\" \\ \b\t\n\f\r\u0001\u001f / é 😀"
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

TEST(DocumentJson, WritesTheStoredLayoutByteForByte) {
  EXPECT_EQ(serialize_document(every_field()), every_field_json);
  EXPECT_EQ(serialize_document(DocumentContent{"page", {}}),
            "{\n  \"document\": {\n    \"type\": \"page\",\n    \"children\": []\n  }\n}");
}

TEST(DocumentJson, WritesInvalidUtf8AsReplacementCharacter) {
  BlockData data;
  data.delta = std::vector{DeltaOp{"a\xff" "b\xe2\x82", std::nullopt}};
  data.url = "\xc0";
  const std::string json = serialize_document(DocumentContent{"page", {Block{BlockType::Image, data}}});
  EXPECT_NE(json.find(R"("insert": "a�b�")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("url": "�")"), std::string::npos) << json;
}

}  // namespace
}  // namespace welk_core::prose
