#include "vesk/tui/terminal_signals.hpp"

#include <unistd.h>

namespace vesk::tui {
namespace {

// Read by the handlers only: set before they are installed, cleared after they are gone.
termios saved_settings;
volatile sig_atomic_t has_saved_settings = 0;
volatile sig_atomic_t input_fd = -1;
volatile sig_atomic_t output_fd = -1;
// One flag per entry of TerminalSignalGuard::signals: noted for the host's own handler.
volatile sig_atomic_t noted[TerminalSignalGuard::signals.size()] = {};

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

void note(int signal_number) {
  for (std::size_t i = 0; i < TerminalSignalGuard::signals.size(); ++i)
    if (TerminalSignalGuard::signals[i] == signal_number) noted[i] = 1;
}

bool is(const struct sigaction& action, void (*disposition)(int)) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == disposition;
}

}  // namespace

TerminalSignalGuard::TerminalSignalGuard(int input, int output) {
  input_fd = input;
  output_fd = output;
  has_saved_settings = tcgetattr(input, &saved_settings) == 0 ? 1 : 0;
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  for (int s : signals) sigaddset(&action.sa_mask, s);
  for (std::size_t i = 0; i < signals.size(); ++i) {
    noted[i] = 0;
    if (sigaction(signals[i], nullptr, &previous_[i]) != 0 || is(previous_[i], SIG_IGN)) continue;
    action.sa_handler = is(previous_[i], SIG_DFL) ? restore_then_default : note;
    installed_[i] = sigaction(signals[i], &action, nullptr) == 0;
  }
}

TerminalSignalGuard::~TerminalSignalGuard() {
  for (std::size_t i = 0; i < signals.size(); ++i)
    if (installed_[i]) sigaction(signals[i], &previous_[i], nullptr);
  has_saved_settings = 0;
  for (std::size_t i = 0; i < signals.size(); ++i) {
    if (noted[i] == 0) continue;
    noted[i] = 0;
    (void)raise(signals[i]);  // to the host's handler, now that it is back
  }
}

bool TerminalSignalGuard::interrupted() const {
  for (const auto& flag : noted)
    if (flag != 0) return true;
  return false;
}

}  // namespace vesk::tui
