#pragma once

#include <cstddef>
#include <string_view>

namespace welk_core::prose {

// The characters a backslash escapes: ASCII punctuation, whatever the process locale.
bool is_ascii_punctuation(char c);

// Whether "&" at `at` starts what the parser would read as an entity reference.
bool starts_entity(std::string_view text, std::size_t at);

// Whether `markdown`, read as the start of a block, opens an HTML block that runs on over what
// follows: one that ends only at its closing marker (a comment, a processing instruction, a
// declaration, CDATA, or pre, script or style), which `markdown` does not hold.
bool opens_html_block_to_the_end(std::string_view markdown);

}  // namespace welk_core::prose
