#pragma once

#include <string>
#include <string_view>

namespace welk_core::util {

// Full Unicode lower-casing of UTF-8 text: the full mappings (U+0130 becomes "i̇") and the
// final-sigma rule. Invalid sequences are copied unchanged.
std::string to_lower_case(std::string_view text);

}  // namespace welk_core::util
