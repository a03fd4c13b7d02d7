#pragma once

#include <chrono>
#include <expected>
#include <optional>

#include "gant/tui/key_decoder.hpp"
#include "gant/tui/terminal_error.hpp"

namespace gant::tui {

// Key presses, pastes and other input events read from a terminal (in raw mode) through
// KeyDecoder, on the steady clock: a sequence cut off by a read is decided by how long no
// further byte follows, not by where the read ended.
class TerminalInput {
 public:
  explicit TerminalInput(int fd) : fd_(fd) {}

  // Waits at most `timeout` for input and decodes what arrives; true when an event is ready.
  // An interrupted wait counts as no input. A timeout of zero only takes what is waiting.
  std::expected<bool, TerminalError> poll(std::chrono::milliseconds timeout);
  // The next decoded event, without waiting.
  std::optional<InputEvent> next() { return decoder_.next(); }
  // The next event, waiting for input as long as none is decoded. End of input is an error.
  std::expected<InputEvent, TerminalError> read();

 private:
  // One read of whatever is available, fed to the decoder.
  std::expected<void, TerminalError> read_once();

  int fd_;
  KeyDecoder decoder_;
};

}  // namespace gant::tui
