#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "welk_core/prose/document.hpp"

namespace welk_core::prose {

// The Markdown text of the wrapper's page. Never fails.
std::string document_to_markdown(const DocumentWrapper& wrapper);

// Appends the Markdown of the page's blocks, in order, to `out`: ordinary blocks separated by a
// blank line, consecutive list items on consecutive lines.
void blocks_to_markdown(const DocumentWrapper& wrapper, std::string& out);

// Appends one block of a page as blocks_to_markdown does; `previous` is the kind of the block
// before it, none for the first.
void append_block_markdown(std::string& out, const Block& block, std::optional<BlockType> previous);

// The block's text: its operations with their inline marks, the empty text without a delta.
std::string delta_to_markdown(const Block& block);

// `insert` between the Markdown markers of the marks set to true among "bold", "italic", "code"
// and "strike".
std::string apply_inline_marks(std::string_view insert, const AttributeMap* attributes);

}  // namespace welk_core::prose
