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
  bool next(Grapheme& out) {
    if (pos_ >= text_.size()) return false;
    const auto byte = static_cast<unsigned char>(text_[pos_]);
    // ASCII followed by ASCII (or the end) is always a grapheme of its own; CR LF splits into
    // two zero-width graphemes, which every caller skips anyway.
    if (byte < 0x80 &&
        (pos_ + 1 >= text_.size() || static_cast<unsigned char>(text_[pos_ + 1]) < 0x80)) {
      out = {text_.substr(pos_, 1), (byte >= 0x20 && byte < 0x7F) ? 1 : 0, byte};
      ++pos_;
      return true;
    }
    return next_cluster(out);
  }

 private:
  // The general case of next(), at a character that is not plain ASCII before ASCII.
  bool next_cluster(Grapheme& out);

  std::string_view text_;
  std::size_t pos_ = 0;
};

// The Unicode White_Space characters except the no-break spaces (U+00A0, U+2007, U+202F), which
// hold words together.
bool is_breaking_space(char32_t c);

}  // namespace gant::tui
