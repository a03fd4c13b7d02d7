/*
 * Sends the enable sequence and returns a guard only if the whole sequence was written; disabling
 * happens at most once.
 */
#include "gant/tui/bracketed_paste.hpp"

#include "gant/tui/fd_write.hpp"

namespace gant::tui {

std::expected<BracketedPaste, TerminalError> BracketedPaste::enable(int fd) {
  if (auto written = write_all(fd, "\x1b[?2004h"); !written)
    return std::unexpected(written.error());
  return BracketedPaste(fd);
}

BracketedPaste::~BracketedPaste() { (void)disable(); }

std::expected<void, TerminalError> BracketedPaste::disable() {
  if (fd_ < 0) return {};
  const int fd = fd_;
  // This is cleared before the write, so a failed write is never retried.
  fd_ = -1;
  return write_all(fd, "\x1b[?2004l");
}

}  // namespace gant::tui
