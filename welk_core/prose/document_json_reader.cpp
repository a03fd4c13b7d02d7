// How the records of a block document are read, declared to the shared JSON record reader.

#include <array>
#include <utility>

#include "welk_core/prose/document_json.hpp"
#include "welk_core/prose/document_to_markdown.hpp"

namespace welk_core::util {

using prose::BlockType;

template <>
struct JsonEnum<BlockType> {
  static constexpr auto variants = [] {
    std::array<std::pair<std::string_view, BlockType>, prose::block_type_names.size()> all{};
    for (std::size_t i = 0; i < all.size(); ++i) {
      const auto type = static_cast<BlockType>(i);
      all[i] = {prose::block_type_name(type), type};
    }
    return all;
  }();
};

// An operation is taken whole and must then be an object with a text "insert" and, unless absent
// or null, an object "attributes"; anything else is one fixed error.
template <>
struct JsonRead<prose::DeltaOp> {
  static void read(JsonReader& r, prose::DeltaOp& out) {
    bool matches = r.peek() == JsonReader::Next::Object;
    if (!matches) {
      r.skip_value();
      fail(r);
    }
    r.begin_object("map");
    bool has_insert = false;
    bool has_attributes = false;
    while (auto key = r.next_key()) {
      if (*key == "insert") {
        matches = matches && !has_insert;
        has_insert = true;
        r.read_colon();
        if (r.peek() == JsonReader::Next::String) {
          out.insert = r.read_string("a string");
        } else {
          matches = false;
          r.skip_value();
        }
      } else if (*key == "attributes") {
        matches = matches && !has_attributes;
        has_attributes = true;
        r.read_colon();
        nlohmann::json attributes = r.read_json();
        if (attributes.is_object()) {
          out.attributes = std::move(attributes.get_ref<nlohmann::json::object_t&>());
        } else if (!attributes.is_null()) {
          matches = false;
        }
      } else {
        r.read_colon();
        r.read_raw();  // an operation is taken whole first, within the nesting limit
      }
    }
    r.end_object();
    if (!matches || !has_insert) fail(r);
  }

  [[noreturn]] static void fail(JsonReader& r) {
    r.fail("data did not match any variant of untagged enum DeltaOp");
  }
};

template <>
struct JsonRecord<prose::BlockData> {
  static constexpr std::string_view name = "BlockData";
  static constexpr auto fields = std::tuple{json_field("delta", &prose::BlockData::delta),
                                            json_field("checked", &prose::BlockData::checked),
                                            json_field("language", &prose::BlockData::language),
                                            json_field("url", &prose::BlockData::url),
                                            json_field("caption", &prose::BlockData::caption),
                                            json_field("icon", &prose::BlockData::icon),
                                            json_field("order", &prose::BlockData::order)};
};

template <>
struct JsonRecord<prose::Block> {
  static constexpr std::string_view name = "Block";
  static constexpr auto fields =
      std::tuple{json_field("type", &prose::Block::type), json_field("data", &prose::Block::data)};
};

template <>
struct JsonRecord<prose::DocumentContent> {
  static constexpr std::string_view name = "DocumentContent";
  static constexpr auto fields =
      std::tuple{json_field("type", &prose::DocumentContent::type),
                 json_field("children", &prose::DocumentContent::children)};
};

template <>
struct JsonRecord<prose::DocumentWrapper> {
  static constexpr std::string_view name = "DocumentWrapper";
  static constexpr auto fields =
      std::tuple{json_field("document", &prose::DocumentWrapper::document)};
};

}  // namespace welk_core::util

namespace welk_core::prose {

namespace {

// A page read straight into Markdown: `children` appends each block's Markdown as it is read.
struct MarkdownBlocks {
  std::string markdown;
};

struct MarkdownPage {
  std::string type;
  MarkdownBlocks children;
};

struct MarkdownWrapper {
  MarkdownPage document;
};

}  // namespace

}  // namespace welk_core::prose

namespace welk_core::util {

template <>
struct JsonRead<prose::MarkdownBlocks> {
  static void read(JsonReader& r, prose::MarkdownBlocks& out) {
    out.markdown.clear();
    prose::BlockMarkdownWriter writer(out.markdown);
    r.begin_array("a sequence");
    while (r.next_element()) {
      prose::Block block;
      JsonRead<prose::Block>::read(r, block);
      writer.add(block);
    }
    r.end_array();
  }
};

template <>
struct JsonRecord<prose::MarkdownPage> {
  static constexpr std::string_view name = "DocumentContent";
  static constexpr auto fields = std::tuple{json_field("type", &prose::MarkdownPage::type),
                                            json_field("children", &prose::MarkdownPage::children)};
};

template <>
struct JsonRecord<prose::MarkdownWrapper> {
  static constexpr std::string_view name = "DocumentWrapper";
  static constexpr auto fields =
      std::tuple{json_field("document", &prose::MarkdownWrapper::document)};
};

}  // namespace welk_core::util

namespace welk_core::prose {

std::expected<std::string, util::JsonError> document_json_to_markdown(
    std::string_view text, util::JsonNestingLimit limit) {
  auto wrapper = util::parse_json<MarkdownWrapper>(text, limit);
  if (!wrapper) return std::unexpected(std::move(wrapper.error()));
  return std::move(wrapper->document.children.markdown);
}

std::expected<DocumentWrapper, util::JsonError> parse_document_wrapper(
    std::string_view text, util::JsonNestingLimit limit) {
  return util::parse_json<DocumentWrapper>(text, limit);
}

}  // namespace welk_core::prose
