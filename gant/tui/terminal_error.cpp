/*
 * Turns an errno value into a TerminalError holding the system's message text.
 */
#include "gant/tui/terminal_error.hpp"

#include <cstring>

namespace gant::tui {

TerminalError TerminalError::from_errno(int code) {
  char text[256] = {};
  return {strerror_r(code, text, sizeof text)};
}

}  // namespace gant::tui
