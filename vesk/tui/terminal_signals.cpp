#include "vesk/tui/terminal_signals.hpp"

#include <unistd.h>

namespace vesk::tui {
namespace {

// Read by the handler only: set before the handlers are installed, cleared after they are gone.
termios saved_settings;
volatile sig_atomic_t has_saved_settings = 0;
volatile sig_atomic_t input_fd = -1;
volatile sig_atomic_t output_fd = -1;

// Async-signal-safe calls only.
void restore_then_default(int signal_number) {
  if (has_saved_settings) (void)tcsetattr(input_fd, TCSANOW, &saved_settings);
  static constexpr char leave[] = "\x1b[?2004l\x1b[?25h\x1b[?1049l";
  (void)!::write(output_fd, leave, sizeof leave - 1);
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  (void)sigaction(signal_number, &default_action, nullptr);
  // Blocked while this handler runs: delivered, with its default effect, once it returns.
  (void)raise(signal_number);
}

}  // namespace

TerminalSignalGuard::TerminalSignalGuard(int input, int output) {
  input_fd = input;
  output_fd = output;
  has_saved_settings = tcgetattr(input, &saved_settings) == 0 ? 1 : 0;
  struct sigaction action = {};
  action.sa_handler = restore_then_default;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  sigaction(SIGTERM, &action, &previous_term_);
  sigaction(SIGHUP, &action, &previous_hup_);
}

TerminalSignalGuard::~TerminalSignalGuard() {
  sigaction(SIGTERM, &previous_term_, nullptr);
  sigaction(SIGHUP, &previous_hup_, nullptr);
  has_saved_settings = 0;
}

}  // namespace vesk::tui
