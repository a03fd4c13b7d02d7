#pragma once

#include <cstddef>
#include <string_view>

namespace welk_core::prose {

// Character classes of Markdown's own rules: ASCII only, whatever the process locale.
bool is_ascii_alpha(char c);
bool is_ascii_alnum(char c);
// The characters a backslash escapes.
bool is_ascii_punctuation(char c);

// The longest run of backquotes the parser reads as a code span's fence; longer runs are text.
inline constexpr std::size_t longest_code_fence = 80;

// Whether "&" at `at` starts what the parser would read as an entity reference.
bool starts_entity(std::string_view text, std::size_t at);

// Whether "<url>" is an autolink to `url`: a scheme of 2 to 32 characters, a colon, and no
// white space, control character, angle bracket or entity reference.
bool is_autolink_url(std::string_view url);

}  // namespace welk_core::prose
