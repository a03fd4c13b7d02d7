#pragma once

// The signals that end a program, while a run lasts: SIGINT, SIGQUIT, SIGTERM and SIGHUP. A
// handler only notes the signal: the run ends at its next round through its usual end steps
// (unsaved writing kept, sync stopped, the terminal given back), and the signal is raised again
// once the dispositions the host had are back, at destruction: a default effect ends the process
// then, a handler of the host's (Python's own for SIGINT) takes it. One the host ignores stays
// ignored.
// Job control, where the host left SIGTSTP and SIGCONT at their default: a stop gives the
// terminal back and stops the process, and a continue takes the terminal again (raw mode, the
// alternate screen, bracketed paste), for the shell may have changed it meanwhile; both are
// followed by the run's own thread, between rounds. Where no shell could continue the process
// (its process group is orphaned: a pane of a terminal multiplexer, `setsid`, `xterm -e`), the
// system would not stop it: the run keeps the screen.

#include <array>
#include <optional>

#include <signal.h>
#include <termios.h>

namespace vesk::tui {

class TerminalSignalGuard {
 public:
  // `input_fd` is the terminal whose settings are restored, `output_fd` the one written to.
  TerminalSignalGuard(int input_fd, int output_fd);
  TerminalSignalGuard(const TerminalSignalGuard&) = delete;
  TerminalSignalGuard& operator=(const TerminalSignalGuard&) = delete;
  // Puts back the dispositions found at construction, then raises the signal that ended the run.
  ~TerminalSignalGuard();

  // Whether a signal that ends the program has arrived: the run should end.
  bool interrupted() const;

  // Whether the run holds the terminal in raw mode on the alternate screen with bracketed
  // paste: only then does a stop give it back and a continue take it again.
  void hold_terminal(bool held);
  // Follows a stop and a continue that arrived since the last call; true when the terminal no
  // longer shows what was drawn.
  bool follow_job_control();

  static constexpr std::array<int, 4> signals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
  static constexpr std::array<int, 2> job_signals = {SIGTSTP, SIGCONT};

 private:
  std::array<struct sigaction, signals.size()> previous_ = {};
  std::array<bool, signals.size()> installed_ = {};
  std::array<struct sigaction, job_signals.size()> previous_job_ = {};
  std::array<bool, job_signals.size()> installed_job_ = {};
  termios saved_settings_ = {};
  termios raw_settings_ = {};
  bool has_saved_settings_ = false;
  bool terminal_held_ = false;
  int input_fd_;
  int output_fd_;
};

}  // namespace vesk::tui
