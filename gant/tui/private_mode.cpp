/*
 * Writes the escape sequences that turn a terminal private mode on and off for the PrivateMode
 * guard.
 */
#include "gant/tui/private_mode.hpp"

#include <fmt/format.h>

#include "gant/tui/fd_write.hpp"

namespace gant::tui {

std::expected<PrivateMode, TerminalError> PrivateMode::set(int fd, int mode) {
  if (auto written = write_all(fd, fmt::format("\x1b[?{}h", mode)); !written)
    return std::unexpected(written.error());
  return PrivateMode(fd, mode);
}

PrivateMode::~PrivateMode() { (void)reset(); }

std::expected<void, TerminalError> PrivateMode::reset() {
  if (fd_ < 0) return {};
  const int fd = fd_;
  // Cleared before writing, so a failed reset is not tried again by later calls or the destructor.
  fd_ = -1;
  return write_all(fd, fmt::format("\x1b[?{}l", mode_));
}

}  // namespace gant::tui
