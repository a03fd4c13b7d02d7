/*
 * Enters the alternate screen by writing its sequence, and returns a guard only once that write
 * succeeded.
 */
#include "gant/tui/alternate_screen.hpp"

#include "gant/tui/fd_write.hpp"

namespace gant::tui {

std::expected<AlternateScreen, TerminalError> AlternateScreen::enter(int fd) {
  if (auto written = write_all(fd, "\x1b[?1049h"); !written)
    return std::unexpected(written.error());
  return AlternateScreen(fd);
}

AlternateScreen::~AlternateScreen() { (void)leave(); }

std::expected<void, TerminalError> AlternateScreen::leave() {
  if (fd_ < 0) return {};
  const int fd = fd_;
  // Cleared before writing, so a failed write is never retried by the destructor.
  fd_ = -1;
  return write_all(fd, "\x1b[?1049l");
}

}  // namespace gant::tui
