#pragma once

#include <string_view>

#include "welk_core/prose/document.hpp"

namespace welk_core::prose {

// The flat block document of a Markdown text: one block per paragraph, heading, code block,
// list item and thematic break, in reading order. A block's text is its source as typed, less
// what its containers own. Never fails; the empty text gives a page without blocks.
DocumentContent markdown_to_document(std::string_view markdown);

class BlockSink {
 public:
  virtual void add(Block block) = 0;

 protected:
  ~BlockSink() = default;
};

// The blocks of `markdown_to_document`, handed to `sink` one by one as they are made; the page
// itself is never held.
void markdown_to_blocks(std::string_view markdown, BlockSink& sink);

}  // namespace welk_core::prose
