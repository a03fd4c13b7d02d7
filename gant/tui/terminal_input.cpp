/*
 * Reads raw terminal bytes into a KeyDecoder and waits for events with poll(2). Each wait is
 * bounded both by the caller's deadline and by the decoder's time until a partial sequence
 * expires. read_once is where bytes enter the decoder; poll drives it, and read loops over poll
 * until next yields an event.
 */
#include "gant/tui/terminal_input.hpp"

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace gant::tui {

using Clock = KeyDecoder::Clock;

std::expected<void, TerminalError> TerminalInput::read_once() {
  char bytes[4096];
  ssize_t n = 0;
  // A read cut short by a signal is retried, while a zero-byte read means the other end has
  // closed.
  do n = ::read(fd_, bytes, sizeof bytes);
  while (n < 0 && errno == EINTR);
  if (n < 0) return std::unexpected(TerminalError::from_errno(errno));
  if (n == 0) return std::unexpected(TerminalError{"end of input"});
  decoder_.feed({bytes, static_cast<std::size_t>(n)}, Clock::now());
  return {};
}

std::expected<bool, TerminalError> TerminalInput::poll(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    if (decoder_.has_event()) return true;
    const Clock::time_point now = Clock::now();
    Clock::duration wait = std::max(deadline - now, Clock::duration::zero());
    // A pending partial sequence shortens the wait, so it is decided when it expires rather than
    // at the deadline.
    if (const auto expiry = decoder_.time_to_expiry(now)) wait = std::min(wait, *expiry);
    pollfd p{fd_, POLLIN, 0};
    // Rounded up, because rounding down could turn 0.4 ms left into a zero-timeout poll that spins
    // until the time passes.
    const auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(wait);
    const int ready = ::poll(&p, 1, static_cast<int>(wait_ms.count()));
    if (ready < 0) {
      if (errno == EINTR) return false;
      return std::unexpected(TerminalError::from_errno(errno));
    }
    if (ready > 0) {
      if (auto done = read_once(); !done) return std::unexpected(done.error());
      if (!decoder_.has_event() && Clock::now() >= deadline) return false;
      continue;
    }
    // Nothing more came: what waited long enough is taken as it stands.
    decoder_.expire(Clock::now());
    if (decoder_.has_event()) return true;
    if (Clock::now() >= deadline) return false;
  }
}

std::expected<InputEvent, TerminalError> TerminalInput::read() {
  for (;;) {
    if (auto event = decoder_.next()) return std::move(*event);
    if (auto ready = poll(std::chrono::seconds(1)); !ready) return std::unexpected(ready.error());
  }
}

}  // namespace gant::tui
