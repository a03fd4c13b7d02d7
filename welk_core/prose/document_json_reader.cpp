// How the records of a block document are read, declared to the shared JSON record reader.

#include <array>
#include <bitset>
#include <cstdint>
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
// or null, an object "attributes", and nothing else; anything else is one fixed error.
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
        matches = false;  // a key of its own, kept only by keeping the block as stored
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

}  // namespace welk_core::util

namespace welk_core::prose {

namespace {

// A block object as read to learn whether it fits the model: the members it has beyond it.
struct ModelData : BlockData {
  std::vector<StoredMember> beyond;
};

struct ModelBlock {
  BlockType type = BlockType::Paragraph;
  std::optional<ModelData> data;
  std::vector<StoredMember> beyond;

  bool fits() const { return beyond.empty() && (!data || data->beyond.empty()); }
};

// What a page shows of a block beyond the model, read from its JSON value: its type where it is
// one of the model's (a paragraph otherwise), the fields of the model's types, the text of the
// operations whose insert is a text, and the blocks nested in it.
Block shown_block(const nlohmann::json& stored);

std::optional<std::vector<DeltaOp>> shown_ops(const nlohmann::json& ops) {
  if (!ops.is_array()) return std::nullopt;
  std::vector<DeltaOp> shown;
  for (const nlohmann::json& op : ops) {
    if (!op.is_object()) continue;
    const auto insert = op.find("insert");
    if (insert == op.end() || !insert->is_string()) continue;
    DeltaOp& added = shown.emplace_back(DeltaOp{insert->get<std::string>(), std::nullopt});
    if (const auto marks = op.find("attributes"); marks != op.end() && marks->is_object())
      added.attributes = marks->get<AttributeMap>();
  }
  return shown;
}

std::optional<std::string> shown_text(const nlohmann::json& data, const char* key) {
  const auto text = data.find(key);
  if (text == data.end() || !text->is_string()) return std::nullopt;
  return text->get<std::string>();
}

BlockData shown_data(const nlohmann::json& data) {
  BlockData shown;
  if (const auto delta = data.find("delta"); delta != data.end()) shown.delta = shown_ops(*delta);
  if (const auto checked = data.find("checked"); checked != data.end()) {
    // Other programs write a done box as 1 as well.
    if (checked->is_boolean()) shown.checked = checked->get<bool>();
    if (checked->is_number()) shown.checked = checked->get<double>() != 0;
  }
  shown.language = shown_text(data, "language");
  shown.url = shown_text(data, "url");
  if (const auto caption = data.find("caption"); caption != data.end())
    shown.caption = shown_ops(*caption);
  shown.icon = shown_text(data, "icon");
  if (const auto order = data.find("order"); order != data.end() && order->is_number_unsigned() &&
                                             order->get<std::uint64_t>() <= UINT32_MAX)
    shown.order = order->get<std::uint32_t>();
  return shown;
}

Block shown_block(const nlohmann::json& stored) {
  Block shown;
  if (!stored.is_object()) return shown;
  if (const auto type = stored.find("type"); type != stored.end() && type->is_string()) {
    const auto& name = type->get_ref<const std::string&>();
    for (std::size_t i = 0; i < block_type_names.size(); ++i) {
      if (block_type_names[i] == name) shown.type = static_cast<BlockType>(i);
    }
  }
  if (const auto data = stored.find("data"); data != stored.end() && data->is_object())
    shown.data = shown_data(*data);
  if (const auto children = stored.find("children");
      children != stored.end() && children->is_array()) {
    for (const nlohmann::json& child : *children) shown.children.push_back(shown_block(child));
  }
  return shown;
}

// A JSON text's tokens as they stand, without the white space between them: how it was laid out
// is the writer's, so that a block kept as stored reads back as the same block.
std::string without_layout(std::string_view json) {
  std::string tokens;
  tokens.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '"') {
      const std::size_t start = i;
      for (++i; json[i] != '"'; ++i) i += json[i] == '\\';
      tokens.append(json, start, i + 1 - start);
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      tokens += c;
    }
  }
  return tokens;
}

}  // namespace

}  // namespace welk_core::prose

namespace welk_core::util {

template <>
struct JsonRecord<prose::Block> {
  static constexpr std::string_view name = "Block";
  static constexpr auto fields =
      std::tuple{json_field("type", &prose::Block::type), json_field("data", &prose::Block::data)};
};

template <>
struct JsonRecord<prose::ModelData> {
  static constexpr std::string_view name = "BlockData";
  static constexpr auto fields = JsonRecord<prose::BlockData>::fields;
};

template <>
struct JsonRecord<prose::ModelBlock> {
  static constexpr std::string_view name = "Block";
  static constexpr auto fields = std::tuple{json_field("type", &prose::ModelBlock::type),
                                            json_field("data", &prose::ModelBlock::data)};
};

// Reads the members of record T from an object. A member T does not declare, and null given for
// an optional field, which the model never writes, are kept in `beyond`, as stored.
template <class T>
void read_keeping_others(JsonReader& r, T& out, std::vector<prose::StoredMember>& beyond) {
  using F = json_detail::RecordFields<T>;
  const auto optional_field = [](std::size_t index) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return ((I == index && json_detail::is_optional<typename F::template Member<I>>) || ...);
    }(std::make_index_sequence<F::count>{});
  };
  r.begin_object(F::expected_struct());
  std::bitset<F::count> seen;
  while (auto key = r.next_key()) {
    const std::size_t index = F::index_of(*key);
    if (index < F::count) {
      if (seen[index]) r.fail_after_whitespace("duplicate field `" + std::string(*key) + "`");
      seen[index] = true;
    }
    std::string name(*key);
    r.read_colon();
    if (index == F::count || (optional_field(index) && r.peek() == JsonReader::Next::Null)) {
      beyond.push_back({std::move(name), prose::without_layout(r.read_raw())});
    } else {
      F::read_field(index, r, out);
    }
  }
  r.end_object();
  if (auto missing = F::first_missing(seen))
    r.fail("missing field `" + std::string(*missing) + "`");
}

template <>
struct JsonRead<prose::ModelData> {
  static void read(JsonReader& r, prose::ModelData& out) {
    if (r.peek() != JsonReader::Next::Object)
      r.fail_invalid_type(json_detail::RecordFields<prose::ModelData>::expected_struct());
    read_keeping_others(r, out, out.beyond);
  }
};

template <>
struct JsonRead<prose::ModelBlock> {
  static void read(JsonReader& r, prose::ModelBlock& out) {
    read_keeping_others(r, out, out.beyond);
  }
};

// A block the model holds is read as its record; any other element of a page (a type of its own,
// fields or values the model lacks, nested blocks, not even an object) is kept as stored, so that
// a save passes it on.
template <>
struct JsonRead<prose::Block> {
  static void read(JsonReader& r, prose::Block& out) {
    if (r.peek() == JsonReader::Next::Array) {
      // A record's values in order leave no room for what the model lacks.
      using F = json_detail::RecordFields<prose::Block>;
      r.begin_array(F::expected_struct());
      F::read_array(r, out);
      return;
    }
    const JsonReader::Mark start = r.mark();
    if (r.peek() == JsonReader::Next::Object) {
      try {
        prose::ModelBlock model;
        JsonRead<prose::ModelBlock>::read(r, model);
        if (model.fits()) {
          out.type = model.type;
          if (model.data) out.data = static_cast<prose::BlockData&&>(*model.data);
          return;
        }
      } catch (const JsonError&) {
        // Read again whole below, where a fault of the JSON itself is told.
      }
      r.rewind(start);
    }
    const std::string_view raw = r.read_raw();
    out = prose::shown_block(*parse_json<nlohmann::json>(raw));
    out.stored = prose::without_layout(raw);
  }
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

// The page and its wrapper keep what other programs gave them beyond the model, so that a save
// passes it on; given as arrays of their values, they hold nothing more.
template <class T>
struct ReadKeepingOthers {
  static void read(JsonReader& r, T& out) {
    using F = json_detail::RecordFields<T>;
    const JsonReader::Next next = r.peek();
    if (next == JsonReader::Next::Object) {
      read_keeping_others(r, out, out.beyond);
    } else if (next == JsonReader::Next::Array) {
      r.begin_array(F::expected_struct());
      F::read_array(r, out);
    } else {
      r.fail_invalid_type(F::expected_struct());
    }
  }
};

template <>
struct JsonRead<prose::DocumentContent> : ReadKeepingOthers<prose::DocumentContent> {};
template <>
struct JsonRead<prose::DocumentWrapper> : ReadKeepingOthers<prose::DocumentWrapper> {};

}  // namespace welk_core::util

namespace welk_core::prose {

namespace {

// A page read straight into Markdown: `children` appends each block's Markdown as it is read.
// What the page holds beyond the model is read as parse_document_wrapper reads it, to fail alike.
struct MarkdownBlocks {
  std::string markdown;
};

struct MarkdownPage {
  std::string type;
  MarkdownBlocks children;
  std::vector<StoredMember> beyond;
};

struct MarkdownWrapper {
  MarkdownPage document;
  std::vector<StoredMember> beyond;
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
    writer.finish();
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

template <>
struct JsonRead<prose::MarkdownPage> : ReadKeepingOthers<prose::MarkdownPage> {};
template <>
struct JsonRead<prose::MarkdownWrapper> : ReadKeepingOthers<prose::MarkdownWrapper> {};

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
