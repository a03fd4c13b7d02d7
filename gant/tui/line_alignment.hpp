/*
 * Three ways to align a line horizontally: left, centre or right.
 */
#pragma once

#include <cstdint>

namespace gant::tui {

enum class LineAlignment : std::uint8_t { Left, Center, Right };

}  // namespace gant::tui
