#pragma once

#include <string_view>

#include "welk_core/prose/document.hpp"

namespace welk_core::prose {

// The flat block document of a Markdown text: one block per paragraph, heading, code block,
// list item and thematic break, in reading order, each holding its text as one insert with the
// inline markup kept as Markdown. Never fails; the empty text gives a page without blocks.
DocumentContent markdown_to_document(std::string_view markdown);

// Whether the first line of `text` opens an HTML block: at the start of a block or, `continuing`
// a paragraph, as a later line of it, which the HTML block would end.
bool opens_html_block(std::string_view text, bool continuing = false);

// Where the HTML block that the first line of `text` opens, `continuing` a paragraph as a later
// line of it or at the start of a block, ends: the line break after its last line, or the end of
// `text`.
std::size_t html_block_end(std::string_view text, bool continuing = true);

class BlockSink {
 public:
  virtual void add(Block block) = 0;

 protected:
  ~BlockSink() = default;
};

// The blocks of `markdown_to_document`, handed to `sink` one by one as they are made; the page
// itself is never held. Without `settle`, a block whose text may not read back as itself is
// handed on as it was read: what the writer checks its Markdown against. Tells whether every
// quote and heading held text and no paragraph started with link reference definitions: those
// are left out.
bool markdown_to_blocks(std::string_view markdown, BlockSink& sink, bool settle = true);

}  // namespace welk_core::prose
