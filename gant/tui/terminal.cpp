/*
 * Keeps a terminal screen in step with frames drawn in memory. draw renders into current_,
 * encode_diff turns its differences from previous_ into bytes in out_, and after one write the
 * buffers swap so that previous_ mirrors the screen. fresh_ forces a clear and full repaint, and
 * cursor_hidden_ tells the destructor to show the cursor again.
 */
#include "gant/tui/terminal.hpp"

#include <cerrno>
#include <cstdio>
#include <utility>

#include <sys/ioctl.h>

#include "gant/tui/fd_write.hpp"
#include "gant/tui/frame_encoder.hpp"

namespace gant::tui {

std::expected<Rect, TerminalError> terminal_size(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return std::unexpected(TerminalError::from_errno(errno));
  return Rect{0, 0, ws.ws_col, ws.ws_row};
}

std::expected<Terminal, TerminalError> Terminal::create(int fd) {
  if (auto size = terminal_size(fd); !size) return std::unexpected(size.error());
  return Terminal(fd);
}

// The moved-from object keeps fd -1 and cursor_hidden_ false, so its destructor writes nothing.
Terminal::Terminal(Terminal&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      cursor_hidden_(std::exchange(other.cursor_hidden_, false)),
      fresh_(other.fresh_),
      current_(std::move(other.current_)),
      previous_(std::move(other.previous_)),
      last_frame_bytes_(other.last_frame_bytes_) {}

Terminal::~Terminal() {
  if (!cursor_hidden_) return;
  if (auto shown = write_all(fd_, "\x1b[?25h"); !shown)
    std::fprintf(stderr, "Failed to show the cursor: %s\n", shown.error().message.c_str());
}

void Terminal::invalidate() {
  fresh_ = true;
  cursor_hidden_ = false;
}

std::expected<bool, TerminalError> Terminal::out_of_date() const {
  const auto size = terminal_size(fd_);
  if (!size) return std::unexpected(size.error());
  return fresh_ || *size != previous_.area();
}

std::expected<void, TerminalError> Terminal::draw(const std::function<void(Buffer&)>& render) {
  const auto size = terminal_size(fd_);
  if (!size) return std::unexpected(size.error());
  out_.clear();
  if (fresh_ || *size != current_.area()) {
    // A cleared screen shows blank default cells, which is what a fresh buffer holds.
    current_.resize(*size);
    // previous_ is blanked too, because it stands for the cleared screen that the diff is measured
    // against.
    previous_.resize(*size);
    out_ += "\x1b[2J";
    fresh_ = false;
  } else {
    // At the same size, current_ is blanked for render while previous_ keeps the last frame.
    current_.reset();
  }
  if (!cursor_hidden_) out_ += "\x1b[?25l";
  render(current_);
  encode_diff(current_, previous_, out_);
  last_frame_bytes_ = out_.size();
  if (auto written = write_all(fd_, out_); !written) {
    fresh_ = true;  // what the screen shows is unknown now
    return written;
  }
  // Set only after a successful write, because only then has the hide sequence reached the screen.
  cursor_hidden_ = true;
  // After the swap previous_ holds this frame, and the next draw blanks the old one for reuse.
  std::swap(current_, previous_);
  return {};
}

}  // namespace gant::tui
