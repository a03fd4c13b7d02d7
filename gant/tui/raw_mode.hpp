#pragma once

#include <expected>

#include <termios.h>

#include "gant/tui/terminal_error.hpp"

namespace gant::tui {

// Raw mode on a terminal for as long as the guard lives: no line editing, no echo, no signal
// keys (Control+C, Control+S and Control+Q arrive as bytes). The settings found at enable()
// come back at disable(), or in the destructor when disable() was not called, so an exception
// leaves the terminal cooked too.
class RawMode {
 public:
  static std::expected<RawMode, TerminalError> enable(int fd);

  RawMode(RawMode&& other) noexcept;
  RawMode& operator=(RawMode&&) = delete;
  RawMode(const RawMode&) = delete;
  ~RawMode();

  // Restores the settings now; later calls and the destructor do nothing.
  std::expected<void, TerminalError> disable();

 private:
  RawMode(int fd, const termios& saved) : fd_(fd), saved_(saved) {}

  int fd_ = -1;  // -1: nothing to restore
  termios saved_ = {};
};

}  // namespace gant::tui
