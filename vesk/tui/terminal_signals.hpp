#pragma once

// The signals that end a program, while a run holds the terminal: SIGINT, SIGQUIT, SIGTERM and
// SIGHUP. What the host process had arranged for each decides:
//   default effect  the handler gives the terminal back (the settings found at construction,
//                   bracketed paste off, the cursor shown, the main screen), after writing the
//                   unsaved writing (write_recovery), and then lets the signal take its default
//                   effect;
//   a handler       (Python's own for SIGINT, which raises KeyboardInterrupt) the signal is
//                   noted, the run ends at its next frame through its usual end steps, and the
//                   signal is raised again once the handler is back, at destruction;
//   ignored         it stays ignored.
// Job control, where the host left SIGTSTP and SIGCONT at their default: while the terminal is
// held, a stop gives the terminal back as above before the process stops, and a continue takes
// it again (raw mode, the alternate screen, bracketed paste), for the shell may have changed it
// meanwhile. The dispositions found at construction come back at destruction.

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

  // Whether the run holds the terminal in raw mode on the alternate screen with bracketed
  // paste: only then does a stop give it back and a continue take it again.
  void hold_terminal(bool held);
  // Whether the process was continued while the terminal was held, since the last call: the
  // screen no longer shows what was drawn.
  bool take_continued();

  static constexpr std::array<int, 4> signals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
  static constexpr std::array<int, 2> job_signals = {SIGTSTP, SIGCONT};

 private:
  std::array<struct sigaction, signals.size()> previous_ = {};
  std::array<bool, signals.size()> installed_ = {};
  std::array<struct sigaction, job_signals.size()> previous_job_ = {};
  std::array<bool, job_signals.size()> installed_job_ = {};
};

}  // namespace vesk::tui
