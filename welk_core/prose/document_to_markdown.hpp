#pragma once

#include <cstdint>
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

// Appends the blocks of a page to `out` one at a time, as blocks_to_markdown does; `finish`
// writes what is held back once the last block is added.
class BlockMarkdownWriter {
 public:
  explicit BlockMarkdownWriter(std::string& out) : out_(out) {}
  void add(const Block& block);
  void finish();

 private:
  // Blocks nested in another program's block: under a list item, indented to its text; under
  // any other block, after it.
  void add_children(const Block& parent, std::size_t parent_start);

  std::string& out_;
  // The text of a paragraph that opens an HTML block running on to the end of the text: written
  // as it stands when it ends the page, as its characters once another block follows.
  std::optional<std::string> held_paragraph_;
  std::optional<BlockType> previous_;
  std::optional<BlockType> previous_shown_;  // the last block that showed more than blank lines
  std::uint32_t previous_number_ = 0;        // of the ordered item before, if it was one
  char delimiter_ = '.';                     // of the ordered items in a row
};

// Whether the block is written with its text as it stands, no line of it escaped, wherever it
// stands in its page.
bool written_as_it_stands(const Block& block);

// Markdown of a paragraph that reads as the characters of `text`: each character that could
// start inline markup is escaped, and each line's start by the table of line starts.
std::string characters_as_markdown(std::string_view text);

// The block's text: its operations with their inline marks, the empty text without a delta.
std::string delta_to_markdown(const Block& block);

// `insert` between the Markdown markers of the marks set to true among "bold", "italic", "code"
// and "strike".
std::string apply_inline_marks(std::string_view insert, const AttributeMap* attributes);

}  // namespace welk_core::prose
