/*
 * Refuses a topic-level value containing a filter wildcard, a separator or NUL, and reports it
 * with NULs made visible.
 */
#include "welk_core/im_core/topic_level.hpp"

#include <fmt/format.h>

namespace welk_core::im_core {

std::expected<void, ImError> check_topic_level(std::string_view what, std::string_view value) {
  // The explicit length 4 keeps the NUL in the set; a view built from the literal alone would end
  // before it.
  if (value.find_first_of(std::string_view("+#/\0", 4)) == std::string_view::npos) return {};
  std::string shown;
  // Each NUL becomes the two characters backslash and 0, so the message stays printable.
  for (const char c : value) {
    if (c == '\0') {
      shown += "\\0";
    } else {
      shown += c;
    }
  }
  return std::unexpected(ImError(
      fmt::format("Invalid {} '{}': it must not contain '+', '#', '/' or NUL", what, shown)));
}

}  // namespace welk_core::im_core
