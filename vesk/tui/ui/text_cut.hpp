#pragma once

#include <cstddef>
#include <string_view>

namespace vesk::tui::ui {

// The first `count` characters (Unicode scalar values) of UTF-8 text; an invalid byte counts as
// one character.
std::string_view first_chars(std::string_view text, std::size_t count);

}  // namespace vesk::tui::ui
