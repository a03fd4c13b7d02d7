#pragma once

#include <expected>

#include "gant/tui/terminal_error.hpp"

namespace gant::tui {

// The terminal's alternate screen (ESC [ ? 1049 h) for as long as the guard lives; leave() or
// the destructor switches back to the main screen (ESC [ ? 1049 l).
class AlternateScreen {
 public:
  static std::expected<AlternateScreen, TerminalError> enter(int fd);

  AlternateScreen(AlternateScreen&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  AlternateScreen& operator=(AlternateScreen&&) = delete;
  AlternateScreen(const AlternateScreen&) = delete;
  ~AlternateScreen();

  // Back to the main screen now; later calls and the destructor do nothing.
  std::expected<void, TerminalError> leave();

 private:
  explicit AlternateScreen(int fd) : fd_(fd) {}

  int fd_ = -1;  // -1: nothing to leave
};

}  // namespace gant::tui
