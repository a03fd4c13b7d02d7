#include "welk_core/prose/document.hpp"

#include <array>

namespace welk_core::prose {

namespace {

constexpr std::array<std::string_view, block_type_count> names = {
    "paragraph", "heading1",    "heading2",  "heading3",     "heading4",
    "heading5",  "heading6",    "quote",     "code",         "bullet_list",
    "todo_list", "ordered_list", "divider",  "image",        "callout",
};

}  // namespace

std::string_view block_type_name(BlockType type) { return names[static_cast<std::size_t>(type)]; }

std::optional<BlockType> block_type_from_name(std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<BlockType>(i);
  }
  return std::nullopt;
}

BlockType heading_block_type(int level) {
  return static_cast<BlockType>(static_cast<int>(BlockType::Heading1) + level - 1);
}

bool is_list_block_type(BlockType type) {
  return type == BlockType::BulletList || type == BlockType::TodoList ||
         type == BlockType::OrderedList;
}

}  // namespace welk_core::prose
