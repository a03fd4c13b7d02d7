#pragma once

// The signals that end a program, while a run holds the terminal: SIGINT, SIGQUIT, SIGTERM and
// SIGHUP. What the host process had arranged for each decides:
//   default effect  the handler gives the terminal back (the settings found at construction,
//                   bracketed paste off, the cursor shown, the main screen) and then lets the
//                   signal take its default effect;
//   a handler       (Python's own for SIGINT, which raises KeyboardInterrupt) the signal is
//                   noted, the run ends at its next frame through its usual end steps, and the
//                   signal is raised again once the handler is back, at destruction;
//   ignored         it stays ignored.
// The dispositions found at construction come back at destruction.

#include <array>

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

  // Whether a signal that the host handles has arrived: the run should end.
  bool interrupted() const;

  static constexpr std::array<int, 4> signals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

 private:
  std::array<struct sigaction, signals.size()> previous_ = {};
  std::array<bool, signals.size()> installed_ = {};
};

}  // namespace vesk::tui
