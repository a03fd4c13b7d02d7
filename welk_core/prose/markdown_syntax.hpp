#pragma once

#include <cstddef>
#include <string_view>

namespace welk_core::prose {

// The characters a backslash escapes: ASCII punctuation, whatever the process locale.
bool is_ascii_punctuation(char c);

// Whether "&" at `at` starts what the parser would read as an entity reference.
bool starts_entity(std::string_view text, std::size_t at);

// How an HTML block ends: at the end of the first line holding its closing marker (pre, script
// or style, a comment, a processing instruction, a declaration, CDATA), or, for the others, before
// a blank line.
enum class HtmlBlockEnd { BlankLine, ClosingTag, Comment, Instruction, Declaration, Cdata };

// How the HTML block that `start`, a line that opens one, would end.
HtmlBlockEnd html_block_end_of(std::string_view start);

// Whether `line` holds the closing marker of an HTML block that ends at one.
bool closes_html_block(HtmlBlockEnd end, std::string_view line);

// Whether `markdown`, read as the start of a block, opens an HTML block that runs on over what
// follows: one that ends only at its closing marker, which `markdown` does not hold.
bool opens_html_block_to_the_end(std::string_view markdown);

}  // namespace welk_core::prose
