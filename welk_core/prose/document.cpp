/*
 * Maps heading levels and list kinds onto BlockType.
 */
#include "welk_core/prose/document.hpp"

namespace welk_core::prose {

BlockType heading_block_type(int level) {
  // Relies on declared order: level 3 gives Heading1 + 2, which is Heading3.
  return static_cast<BlockType>(static_cast<int>(BlockType::Heading1) + level - 1);
}

bool is_list_block_type(BlockType type) {
  return type == BlockType::BulletList || type == BlockType::TodoList ||
         type == BlockType::OrderedList;
}

}  // namespace welk_core::prose
