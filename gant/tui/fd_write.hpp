#pragma once

#include <expected>
#include <string_view>

#include "gant/tui/terminal_error.hpp"

namespace gant::tui {

// Writes all of `bytes` to `fd`, resuming after interrupted and partial writes.
std::expected<void, TerminalError> write_all(int fd, std::string_view bytes);

}  // namespace gant::tui
