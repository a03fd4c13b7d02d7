#pragma once

#include <cstddef>
#include <string_view>

namespace gant::tui {

// One user-perceived character of UTF-8 text.
struct Grapheme {
  // The grapheme's bytes in the source text; an invalid byte reads as U+FFFD.
  std::string_view text;
  // Terminal columns: the sum of its characters' widths (char_width), so it agrees with
  // display_width. Control characters and lone combining marks give 0.
  int width = 0;
  // First character, for classification (white space, word characters).
  char32_t first = 0;
};

// Walks UTF-8 text grapheme by grapheme (Unicode extended grapheme clusters).
class Graphemes {
 public:
  explicit Graphemes(std::string_view text) : text_(text) {}

  // The next grapheme; false at the end of the text.
  bool next(Grapheme& out);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The Unicode White_Space characters except the no-break spaces (U+00A0, U+2007, U+202F), which
// hold words together.
bool is_breaking_space(char32_t c);

}  // namespace gant::tui
