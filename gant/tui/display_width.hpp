#pragma once

#include <cstddef>
#include <string_view>

namespace gant::tui {

// Terminal columns taken by one character: 0, 1 or 2 (wide East Asian characters),
// independent of the process locale.
int char_width(char32_t c);

// Terminal columns taken by UTF-8 text; invalid bytes count as one column each.
std::size_t display_width(std::string_view text);

}  // namespace gant::tui
