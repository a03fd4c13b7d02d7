/*
 * Switches a terminal to raw mode with tcgetattr, cfmakeraw and tcsetattr, keeping the settings
 * read first so that disable() can write them back.
 */
#include "gant/tui/raw_mode.hpp"

#include <cerrno>

namespace gant::tui {

std::expected<RawMode, TerminalError> RawMode::enable(int fd) {
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return std::unexpected(TerminalError::from_errno(errno));
  termios raw = saved;
  cfmakeraw(&raw);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return std::unexpected(TerminalError::from_errno(errno));
  return RawMode(fd, saved);
}

RawMode::RawMode(RawMode&& other) noexcept : fd_(other.fd_), saved_(other.saved_) {
  other.fd_ = -1;
}

RawMode::~RawMode() { (void)disable(); }

std::expected<void, TerminalError> RawMode::disable() {
  if (fd_ < 0) return {};
  const int fd = fd_;
  // Cleared before restoring, so a failed tcsetattr is not tried again by the destructor.
  fd_ = -1;
  if (tcsetattr(fd, TCSANOW, &saved_) != 0)
    return std::unexpected(TerminalError::from_errno(errno));
  return {};
}

}  // namespace gant::tui
