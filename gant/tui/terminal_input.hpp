#pragma once

#include <chrono>
#include <expected>

#include "gant/tui/key_decoder.hpp"
#include "gant/tui/terminal_error.hpp"

namespace gant::tui {

// Key presses and other input events read from a terminal (in raw mode) through KeyDecoder.
class TerminalInput {
 public:
  explicit TerminalInput(int fd) : fd_(fd) {}

  // Waits at most `timeout` for input and decodes what arrives; true when an event is ready
  // for read(). An interrupted wait counts as no input.
  std::expected<bool, TerminalError> poll(std::chrono::milliseconds timeout);
  // The next event, waiting for input as long as none is decoded. End of input is an error.
  std::expected<InputEvent, TerminalError> read();

 private:
  // One read of whatever is available, fed to the decoder.
  std::expected<void, TerminalError> read_once();

  int fd_;
  KeyDecoder decoder_;
};

}  // namespace gant::tui
