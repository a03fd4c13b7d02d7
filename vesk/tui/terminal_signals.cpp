#include "vesk/tui/terminal_signals.hpp"

#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

namespace vesk::tui {
namespace {

// Set by the handlers, taken by the run's thread.
volatile sig_atomic_t noted_signals[TerminalSignalGuard::signals.size()] = {};
volatile sig_atomic_t stop_asked = 0;
volatile sig_atomic_t continued = 0;

void note(int signal_number) {
  for (std::size_t i = 0; i < TerminalSignalGuard::signals.size(); ++i)
    if (TerminalSignalGuard::signals[i] == signal_number) noted_signals[i] = 1;
}

void note_stop(int) { stop_asked = 1; }
void note_continue(int) { continued = 1; }

bool is(const struct sigaction& action, void (*disposition)(int)) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == disposition;
}

void write_sequence(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;  // a terminal that is gone is given nothing more
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

struct ProcessIds {
  pid_t parent = 0;
  pid_t group = 0;
  pid_t session = 0;
};

// The parent, group and session of every process that can be read.
std::unordered_map<pid_t, ProcessIds> processes() {
  std::unordered_map<pid_t, ProcessIds> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    pid_t pid = 0;
    if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc()) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    // "pid (command) state parent group session ...": the command may hold anything.
    const auto command_end = stat.rfind(')');
    if (command_end == std::string::npos) continue;
    std::istringstream rest(stat.substr(command_end + 1));
    std::string state;
    ProcessIds ids;
    if (rest >> state >> ids.parent >> ids.group >> ids.session) found.emplace(pid, ids);
  }
  return found;
}

// Whether a shell could continue this process once stopped: a member of its process group has
// its parent in another group of the same session (the shell that started the job). The system
// does not stop a group without one (an orphaned group). Unknown counts as yes.
bool can_be_continued() {
  const auto all = processes();
  const pid_t group = getpgrp();
  const pid_t session = getsid(0);
  if (!all.contains(getpid())) return true;
  for (const auto& [pid, ids] : all) {
    if (ids.group != group) continue;
    const auto parent = all.find(ids.parent);
    if (parent != all.end() && parent->second.group != group && parent->second.session == session)
      return true;
  }
  return false;
}

}  // namespace

TerminalSignalGuard::TerminalSignalGuard(int input, int output)
    : input_fd_(input), output_fd_(output) {
  has_saved_settings_ = tcgetattr(input, &saved_settings_) == 0;
  raw_settings_ = saved_settings_;
  cfmakeraw(&raw_settings_);  // as RawMode sets it
  stop_asked = 0;
  continued = 0;
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < signals.size(); ++i) {
    noted_signals[i] = 0;
    if (sigaction(signals[i], nullptr, &previous_[i]) != 0 || is(previous_[i], SIG_IGN)) continue;
    action.sa_handler = note;
    installed_[i] = sigaction(signals[i], &action, nullptr) == 0;
  }
  for (std::size_t i = 0; i < job_signals.size(); ++i) {
    if (sigaction(job_signals[i], nullptr, &previous_job_[i]) != 0 ||
        !is(previous_job_[i], SIG_DFL))
      continue;
    action.sa_handler = job_signals[i] == SIGTSTP ? note_stop : note_continue;
    installed_job_[i] = sigaction(job_signals[i], &action, nullptr) == 0;
  }
}

TerminalSignalGuard::~TerminalSignalGuard() {
  for (std::size_t i = 0; i < job_signals.size(); ++i)
    if (installed_job_[i]) sigaction(job_signals[i], &previous_job_[i], nullptr);
  for (std::size_t i = 0; i < signals.size(); ++i)
    if (installed_[i]) sigaction(signals[i], &previous_[i], nullptr);
  for (std::size_t i = 0; i < signals.size(); ++i) {
    if (noted_signals[i] == 0) continue;
    noted_signals[i] = 0;
    (void)raise(signals[i]);  // its default effect, or the host's handler, now that it is back
  }
}

bool TerminalSignalGuard::interrupted() const {
  for (const auto& flag : noted_signals)
    if (flag != 0) return true;
  return false;
}

void TerminalSignalGuard::hold_terminal(bool held) { terminal_held_ = held; }

bool TerminalSignalGuard::follow_job_control() {
  bool taken_again = false;
  if (stop_asked != 0) {
    stop_asked = 0;
    if (can_be_continued()) {
      if (terminal_held_) {
        if (has_saved_settings_) (void)tcsetattr(input_fd_, TCSANOW, &saved_settings_);
        write_sequence(output_fd_, "\x1b[?2004l\x1b[?25h\x1b[?1049l");
      }
      struct sigaction stop_now = {}, ours = {};
      stop_now.sa_handler = SIG_DFL;
      sigemptyset(&stop_now.sa_mask);
      (void)sigaction(SIGTSTP, &stop_now, &ours);
      (void)raise(SIGTSTP);  // the process stops here; a continue goes on from here
      (void)sigaction(SIGTSTP, &ours, nullptr);
      continued = 1;
    }
  }
  if (continued != 0) {
    continued = 0;
    if (terminal_held_) {
      if (has_saved_settings_) (void)tcsetattr(input_fd_, TCSANOW, &raw_settings_);
      write_sequence(output_fd_, "\x1b[?1049h\x1b[?2004h");
      taken_again = true;
    }
  }
  return taken_again;
}

}  // namespace vesk::tui
