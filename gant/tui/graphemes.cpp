/*
 * Splits UTF-8 text into extended grapheme clusters when next() cannot take its ASCII shortcut,
 * scanning from the current position until utf8proc reports a break and summing char_width over
 * each cluster's characters. Invalid bytes become one-column replacement graphemes. A separate
 * check classifies breaking white space.
 */
#include "gant/tui/graphemes.hpp"

#include <utf8proc.h>

#include "gant/tui/display_width.hpp"

namespace gant::tui {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Decodes one character at `pos`; an invalid byte decodes as U+FFFD of length 1.
char32_t decode(std::string_view text, std::size_t pos, std::size_t& length) {
  utf8proc_int32_t cp = 0;
  const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                                  static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
  if (n <= 0) {
    length = 1;
    return 0xFFFD;
  }
  length = static_cast<std::size_t>(n);
  return static_cast<char32_t>(cp);
}

}  // namespace

bool Graphemes::next_cluster(Grapheme& out) {
  std::size_t length = 0;
  const char32_t first = decode(text_, pos_, length);
  // A valid U+FFFD in the text decodes with length 3, so only an invalid byte takes this path; its
  // grapheme points at the replacement bytes, not the source byte.
  if (first == 0xFFFD && length == 1) {
    out = {kReplacement, 1, first};
    pos_ += 1;
    return true;
  }
  const std::size_t start = pos_;
  int width = char_width(first);
  // Carries utf8proc's break state across pairs, so rules spanning several characters see the
  // whole run.
  utf8proc_int32_t state = 0;
  char32_t prev = first;
  std::size_t end = pos_ + length;
  while (end < text_.size()) {
    std::size_t n = 0;
    const char32_t c = decode(text_, end, n);
    if (c == 0xFFFD && n == 1) break;  // an invalid byte starts a grapheme of its own
    if (utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(prev),
                                         static_cast<utf8proc_int32_t>(c), &state))
      break;
    width += char_width(c);
    prev = c;
    end += n;
  }
  pos_ = end;
  out = {text_.substr(start, end - start), width, first};
  return true;
}

bool is_breaking_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x205F:
    case 0x3000: return true;
    // U+2000 through U+200A, leaving out U+2007, the no-break figure space.
    default: return (c >= 0x2000 && c <= 0x200A && c != 0x2007);
  }
}

}  // namespace gant::tui
