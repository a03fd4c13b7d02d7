#pragma once

// SIGTERM and SIGHUP while a run holds the terminal: the handler gives the terminal back (the
// settings found at construction, bracketed paste off, the cursor shown, the main screen) and
// then lets the signal take its default effect. The handlers found at construction come back
// at destruction.

#include <signal.h>
#include <termios.h>

namespace vesk::tui {

class TerminalSignalGuard {
 public:
  // `input_fd` is the terminal whose settings are restored, `output_fd` the one written to.
  TerminalSignalGuard(int input_fd, int output_fd);
  TerminalSignalGuard(const TerminalSignalGuard&) = delete;
  TerminalSignalGuard& operator=(const TerminalSignalGuard&) = delete;
  ~TerminalSignalGuard();

 private:
  struct sigaction previous_term_ = {};
  struct sigaction previous_hup_ = {};
};

}  // namespace vesk::tui
