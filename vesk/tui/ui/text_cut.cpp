/*
 * Cuts UTF-8 text after a given number of characters and returns a view into that same text, so
 * the result lives only as long as the input.
 */
#include "vesk/tui/ui/text_cut.hpp"

#include "welk_core/util/utf8.hpp"

namespace vesk::tui::ui {

std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) {
    char32_t ignored = 0;
    const std::size_t length = welk_core::util::decode_utf8(text.substr(pos), ignored);
    // A zero length from decode_utf8 advances by one byte, so an invalid byte counts as one
    // character.
    pos += length == 0 ? 1 : length;
  }
  return text.substr(0, pos);
}

}  // namespace vesk::tui::ui
