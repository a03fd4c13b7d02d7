#include "vesk/tui/terminal_signals.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>

#include "vesk/tui/unsaved_recovery.hpp"

namespace vesk::tui {
namespace {

// Read by the handlers only: set before they are installed, cleared after they are gone.
termios saved_settings;
termios raw_settings;
volatile sig_atomic_t has_saved_settings = 0;
volatile sig_atomic_t input_fd = -1;
volatile sig_atomic_t output_fd = -1;
volatile sig_atomic_t terminal_held = 0;
volatile sig_atomic_t continued = 0;
// One flag per entry of TerminalSignalGuard::signals: noted for the host's own handler.
volatile sig_atomic_t noted_signals[TerminalSignalGuard::signals.size()] = {};

void write_sequence(const char* bytes, std::size_t size) { (void)!::write(output_fd, bytes, size); }

// Async-signal-safe calls only, here and in every handler.
void give_terminal_back() {
  if (has_saved_settings) (void)tcsetattr(input_fd, TCSANOW, &saved_settings);
  static constexpr char leave[] = "\x1b[?2004l\x1b[?25h\x1b[?1049l";
  write_sequence(leave, sizeof leave - 1);
}

void restore_then_default(int signal_number) {
  // The terminal is going away, or the process is told to end: unsaved writing goes first.
  write_recovery();
  give_terminal_back();
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  (void)sigaction(signal_number, &default_action, nullptr);
  // Blocked while this handler runs: delivered, with its default effect, once it returns.
  (void)raise(signal_number);
}

void stop(int) {
  const int saved_errno = errno;
  if (terminal_held) give_terminal_back();
  struct sigaction default_action = {}, ours = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  (void)sigaction(SIGTSTP, &default_action, &ours);
  sigset_t stop_only;
  sigemptyset(&stop_only);
  sigaddset(&stop_only, SIGTSTP);
  (void)pthread_sigmask(SIG_UNBLOCK, &stop_only, nullptr);
  (void)raise(SIGTSTP);  // the process stops here; SIGCONT goes on from here
  (void)sigaction(SIGTSTP, &ours, nullptr);
  errno = saved_errno;
}

void resume(int) {
  const int saved_errno = errno;
  if (terminal_held) {
    if (has_saved_settings) (void)tcsetattr(input_fd, TCSANOW, &raw_settings);
    static constexpr char enter[] = "\x1b[?1049h\x1b[?2004h";
    write_sequence(enter, sizeof enter - 1);
    continued = 1;
  }
  errno = saved_errno;
}

void note(int signal_number) {
  for (std::size_t i = 0; i < TerminalSignalGuard::signals.size(); ++i)
    if (TerminalSignalGuard::signals[i] == signal_number) noted_signals[i] = 1;
}

bool is(const struct sigaction& action, void (*disposition)(int)) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == disposition;
}

}  // namespace

TerminalSignalGuard::TerminalSignalGuard(int input, int output) {
  input_fd = input;
  output_fd = output;
  has_saved_settings = tcgetattr(input, &saved_settings) == 0 ? 1 : 0;
  raw_settings = saved_settings;
  cfmakeraw(&raw_settings);  // as RawMode sets it
  terminal_held = 0;
  continued = 0;
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  for (int s : signals) sigaddset(&action.sa_mask, s);
  for (int s : job_signals) sigaddset(&action.sa_mask, s);
  for (std::size_t i = 0; i < signals.size(); ++i) {
    noted_signals[i] = 0;
    if (sigaction(signals[i], nullptr, &previous_[i]) != 0 || is(previous_[i], SIG_IGN)) continue;
    action.sa_handler = is(previous_[i], SIG_DFL) ? restore_then_default : note;
    installed_[i] = sigaction(signals[i], &action, nullptr) == 0;
  }
  // A stop waits in its handler until the process goes on: the continue must not wait for it.
  sigdelset(&action.sa_mask, SIGCONT);
  for (std::size_t i = 0; i < job_signals.size(); ++i) {
    if (sigaction(job_signals[i], nullptr, &previous_job_[i]) != 0 ||
        !is(previous_job_[i], SIG_DFL))
      continue;
    action.sa_handler = job_signals[i] == SIGTSTP ? stop : resume;
    installed_job_[i] = sigaction(job_signals[i], &action, nullptr) == 0;
  }
}

TerminalSignalGuard::~TerminalSignalGuard() {
  for (std::size_t i = 0; i < job_signals.size(); ++i)
    if (installed_job_[i]) sigaction(job_signals[i], &previous_job_[i], nullptr);
  for (std::size_t i = 0; i < signals.size(); ++i)
    if (installed_[i]) sigaction(signals[i], &previous_[i], nullptr);
  terminal_held = 0;
  has_saved_settings = 0;
  for (std::size_t i = 0; i < signals.size(); ++i) {
    if (noted_signals[i] == 0) continue;
    noted_signals[i] = 0;
    (void)raise(signals[i]);  // to the host's handler, now that it is back
  }
}

bool TerminalSignalGuard::interrupted() const {
  for (const auto& flag : noted_signals)
    if (flag != 0) return true;
  return false;
}

void TerminalSignalGuard::hold_terminal(bool held) { terminal_held = held ? 1 : 0; }

bool TerminalSignalGuard::take_continued() {
  if (continued == 0) return false;
  continued = 0;
  return true;
}

}  // namespace vesk::tui
