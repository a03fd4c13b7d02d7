#pragma once

#include <string>

namespace gant::tui {

// A failed terminal operation, carrying the system's error text ("Inappropriate ioctl for
// device"), which callers put into their own messages.
struct TerminalError {
  std::string message;

  const std::string& to_string() const { return message; }
  // The text of errno value `code`.
  static TerminalError from_errno(int code);
};

}  // namespace gant::tui
