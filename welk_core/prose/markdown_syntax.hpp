#pragma once

#include <cstddef>
#include <string_view>

namespace welk_core::prose {

// Character classes of Markdown's own rules: ASCII only, whatever the process locale.
bool is_ascii_alpha(char c);
bool is_ascii_alnum(char c);
// The characters a backslash escapes.
bool is_ascii_punctuation(char c);

// What the reader may take a character for, by where it stands: the one table that the reader's
// escapes, the writer's check of a block's text and the writer's escapes all consult. A
// character without a role reads as itself wherever it stands.
enum MarkupRole : unsigned {
  // Anywhere: an escape, emphasis, a code span, an image, a link, raw HTML or an autolink, an
  // entity.
  inline_markup = 1,
  // At the start of a line: a block's marker (an ordered item's number with its "." or ")"), a
  // fence, indentation, raw HTML opening a block.
  line_start_markup = 2,
  // At the end of a line, or as one: white space dropped, a hard break, a heading's closing run,
  // a line ending.
  line_end_markup = 4,
  // Nowhere itself: a carriage return ends a line, a NUL reads as U+FFFD.
  never_itself = 8,
};
unsigned markup_role(char c);

// The longest run of backquotes the parser reads as a code span's fence; longer runs are text.
inline constexpr std::size_t longest_code_fence = 80;

// Whether "&" at `at` starts what the parser would read as an entity reference.
bool starts_entity(std::string_view text, std::size_t at);

// Whether `markdown`, read as the start of a block, opens an HTML block that runs on over what
// follows: one that ends only at its closing marker (a comment, a processing instruction, a
// declaration, CDATA, or pre, script or style), which `markdown` does not hold.
bool opens_html_block_to_the_end(std::string_view markdown);

// Where raw HTML that starts with the "<" at `at` ends, by the parser's rules for a comment, a
// processing instruction, a declaration, CDATA or a tag; `at` itself where none starts there. A
// tag's attribute values in quotes may hold ">"; any of them may run over lines.
std::size_t raw_html_end(std::string_view text, std::size_t at);

// Whether "<url>" is an autolink to `url`: a scheme of 2 to 32 characters, a colon, and no
// white space, control character, angle bracket or entity reference.
bool is_autolink_url(std::string_view url);

}  // namespace welk_core::prose
