#pragma once

#include <expected>

#include "gant/tui/terminal_error.hpp"

namespace gant::tui {

// A private mode of the terminal (ESC [ ? n h) for as long as the guard lives; reset() or the
// destructor turns it off again (ESC [ ? n l).
class PrivateMode {
 public:
  // The main screen is kept while the program draws on its own.
  static constexpr int alternate_screen = 1049;
  // Pasted text comes marked, so that it reads as one paste instead of keys.
  static constexpr int bracketed_paste = 2004;

  static std::expected<PrivateMode, TerminalError> set(int fd, int mode);

  PrivateMode(PrivateMode&& other) noexcept : fd_(other.fd_), mode_(other.mode_) { other.fd_ = -1; }
  PrivateMode& operator=(PrivateMode&&) = delete;
  PrivateMode(const PrivateMode&) = delete;
  ~PrivateMode();

  // Turns the mode off now; later calls and the destructor do nothing.
  std::expected<void, TerminalError> reset();

 private:
  PrivateMode(int fd, int mode) : fd_(fd), mode_(mode) {}

  int fd_ = -1;  // -1: nothing to turn off
  int mode_ = 0;
};

}  // namespace gant::tui
