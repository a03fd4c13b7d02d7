#include "gant/tui/terminal_input.hpp"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace gant::tui {

std::expected<void, TerminalError> TerminalInput::read_once() {
  char bytes[4096];
  ssize_t n = 0;
  do n = ::read(fd_, bytes, sizeof bytes);
  while (n < 0 && errno == EINTR);
  if (n < 0) return std::unexpected(TerminalError::from_errno(errno));
  if (n == 0) return std::unexpected(TerminalError{"end of input"});
  decoder_.feed({bytes, static_cast<std::size_t>(n)});
  return {};
}

std::expected<bool, TerminalError> TerminalInput::poll(std::chrono::milliseconds timeout) {
  if (decoder_.has_event()) return true;
  pollfd p{fd_, POLLIN, 0};
  const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
  if (ready < 0) {
    if (errno == EINTR) return false;
    return std::unexpected(TerminalError::from_errno(errno));
  }
  if (ready == 0) return false;
  if (auto done = read_once(); !done) return std::unexpected(done.error());
  return decoder_.has_event();
}

std::expected<InputEvent, TerminalError> TerminalInput::read() {
  while (!decoder_.has_event())
    if (auto done = read_once(); !done) return std::unexpected(done.error());
  return *decoder_.next();
}

}  // namespace gant::tui
