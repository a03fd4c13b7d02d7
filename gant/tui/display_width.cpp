/*
 * Measures columns with utf8proc, so the process locale plays no part.
 */
#include "gant/tui/display_width.hpp"

#include <utf8proc.h>

namespace gant::tui {

int char_width(char32_t c) {
  const int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
  // A negative width counts as zero columns.
  return w < 0 ? 0 : w;
}

std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    const auto n = utf8proc_iterate(p, left, &cp);
    // A byte that does not decode counts as one column, and decoding resumes at the next byte.
    if (n <= 0) {
      width += 1;
      p += 1;
      left -= 1;
      continue;
    }
    width += static_cast<std::size_t>(char_width(static_cast<char32_t>(cp)));
    p += n;
    left -= n;
  }
  return width;
}

}  // namespace gant::tui
