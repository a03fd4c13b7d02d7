#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace welk_core::prose {

// The kinds of a block, in their declared order.
enum class BlockType {
  Paragraph,
  Heading1,
  Heading2,
  Heading3,
  Heading4,
  Heading5,
  Heading6,
  Quote,
  Code,
  BulletList,
  TodoList,
  OrderedList,
  Divider,
  Image,
  Callout,
};

// The lower-case names the block types are stored under, in declared order.
inline constexpr std::array<std::string_view, 15> block_type_names = {
    "paragraph", "heading1",     "heading2", "heading3", "heading4",
    "heading5",  "heading6",     "quote",    "code",     "bullet_list",
    "todo_list", "ordered_list", "divider",  "image",    "callout",
};

constexpr std::string_view block_type_name(BlockType type) {
  return block_type_names[static_cast<std::size_t>(type)];
}

// Heading1 for level 1 ... Heading6 for level 6; `level` must be 1 to 6.
BlockType heading_block_type(int level);

bool is_list_block_type(BlockType type);

// Attribute keys sort by their bytes, which is the order they are written in.
using AttributeMap = nlohmann::json::object_t;

// One run of text. The format knows a single kind of operation, an insert.
struct DeltaOp {
  std::string insert;
  std::optional<AttributeMap> attributes;

  bool operator==(const DeltaOp&) const = default;
};

// Every field is optional; an unset field is absent from the stored form.
struct BlockData {
  std::optional<std::vector<DeltaOp>> delta;
  std::optional<bool> checked;
  std::optional<std::string> language;
  std::optional<std::string> url;
  std::optional<std::vector<DeltaOp>> caption;
  std::optional<std::string> icon;
  std::optional<std::uint32_t> order;

  bool operator==(const BlockData&) const = default;
};

struct Block {
  BlockType type = BlockType::Paragraph;
  std::optional<BlockData> data;
  // Another program's block that holds what this model lacks (a type of its own, fields or values
  // beyond these, blocks nested in it): its JSON text as stored, without white space between the
  // tokens, written back as it stands. `type`, `data` and `children` are then what the page shows
  // of it.
  std::optional<std::string> stored = std::nullopt;
  std::vector<Block> children = {};

  bool operator==(const Block&) const = default;
};

// A member another program gave the page or its wrapper beyond the model: its key, and its value
// as stored, JSON text without white space between the tokens, written back after the model's.
struct StoredMember {
  std::string key;
  std::string value;

  bool operator==(const StoredMember&) const = default;
};

struct DocumentContent {
  std::string type;
  std::vector<Block> children = {};
  std::vector<StoredMember> beyond = {};

  bool operator==(const DocumentContent&) const = default;
};

struct DocumentWrapper {
  DocumentContent document;
  std::vector<StoredMember> beyond = {};

  bool operator==(const DocumentWrapper&) const = default;
};

}  // namespace welk_core::prose
