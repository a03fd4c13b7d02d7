#pragma once

#include <expected>

#include "gant/tui/terminal_error.hpp"

namespace gant::tui {

// Bracketed paste (ESC [ ? 2004 h) for as long as the guard lives: the terminal marks pasted
// text, so that it reads as one paste instead of keys. disable() or the destructor asks the
// terminal to stop (ESC [ ? 2004 l).
class BracketedPaste {
 public:
  static std::expected<BracketedPaste, TerminalError> enable(int fd);

  BracketedPaste(BracketedPaste&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  BracketedPaste& operator=(BracketedPaste&&) = delete;
  BracketedPaste(const BracketedPaste&) = delete;
  ~BracketedPaste();

  // Stops it now; later calls and the destructor do nothing.
  std::expected<void, TerminalError> disable();

 private:
  explicit BracketedPaste(int fd) : fd_(fd) {}

  int fd_ = -1;  // -1: nothing to stop
};

}  // namespace gant::tui
