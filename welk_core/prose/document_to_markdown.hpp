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

// Appends the blocks of a page to `out` one at a time, as blocks_to_markdown does.
class BlockMarkdownWriter {
 public:
  explicit BlockMarkdownWriter(std::string& out) : out_(out) {}
  void add(const Block& block);

 private:
  std::string& out_;
  // A paragraph that opens an HTML block running on to the end of the text, and where its
  // Markdown starts in `out_`: written again as its characters once another block follows.
  std::optional<Block> open_html_paragraph_;
  std::size_t open_html_paragraph_at_ = 0;
  std::optional<BlockType> previous_;
  std::uint32_t previous_number_ = 0;  // of the ordered item before, if it was one
  char delimiter_ = '.';               // of the ordered items in a row
};

// One block as Markdown, its text as it stands or, with `escape_edges`, taken as Markdown whose
// escapes stand: only what the block around the text changes (starts and edges of lines, empty
// lines) is escaped. An item's later lines are indented into it, so its raw HTML stays its own;
// with `lines_indented`, those of the blocks that take it (a paragraph's, a quote's, an underlined
// heading's, an item's without an HTML block of its own) as far as a code block's, so that none
// opens a block (a line of raw HTML over lines that would).
std::string block_markdown(const Block& block, bool escape_edges, bool lines_indented = false);

// An item as block_markdown writes it, but with each later line indented as its own: a line of
// its HTML blocks into the item, a later line of its paragraph as far as a code block's (where
// raw HTML over lines would open a block).
std::string item_markdown_by_line(const Block& item, bool escape_edges);

// Markdown that reads as `text` itself, raw HTML included: each character that could start markup
// is escaped.
std::string literal_markdown(std::string_view text);

// `text` with its raw HTML, underscores and backslashes that escape nothing as text, its escapes,
// entity references and code spans kept: it reads as the characters its text runs read as, and
// what markup it keeps (stars, code spans, links and the images in them) as itself.
std::string markup_as_text(std::string_view text);

// Where markup whose inside is taken literally (a code span, an autolink, raw HTML) that starts
// before `at` in the reader's Markdown `text` and runs on past it starts; npos where none does.
std::size_t literal_markup_around(std::string_view text, std::size_t at);

// The block alone as the writer writes it where the text's own markup reads back: as it stands,
// indented into its item or past its blocks, line by line where needed, or with what its block
// changes escaped; none where only escaping the markup as literal characters would read back.
std::optional<std::string> block_markdown_keeping_markup(const Block& block);

// Whether the block's text, written as it stands, might read back as other text; false only for
// text that surely reads back unchanged.
bool may_read_back_differently(const Block& block);

// The block's text: its operations with their inline marks, the empty text without a delta.
std::string delta_to_markdown(const Block& block);

// `insert` between the Markdown markers of the marks set to true among "bold", "italic", "code"
// and "strike".
std::string apply_inline_marks(std::string_view insert, const AttributeMap* attributes);

}  // namespace welk_core::prose
