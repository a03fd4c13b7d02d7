#include "vesk/tui/terminal_signals.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <string>

namespace vesk::tui {
namespace {

volatile sig_atomic_t handled = 0;
void count(int) { handled = handled + 1; }

// Everything written to the terminal side of `master` so far.
std::string written(int master) {
  std::string out;
  char buf[256];
  pollfd p{master, POLLIN, 0};
  while (::poll(&p, 1, 50) > 0) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Sets a disposition for the test and puts the one found back afterwards.
class ScopedDisposition {
 public:
  ScopedDisposition(int signal_number, void (*handler)(int)) : signal_(signal_number) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_, &action, &previous_);
  }
  ~ScopedDisposition() { sigaction(signal_, &previous_, nullptr); }

 private:
  int signal_;
  struct sigaction previous_ = {};
};

TEST(TerminalSignalGuard, AHandledSignalEndsTheRunAndReachesItsHandlerAfterwards) {
  const ScopedDisposition term(SIGTERM, count);
  handled = 0;
  {
    const TerminalSignalGuard guard(STDIN_FILENO, STDOUT_FILENO);
    EXPECT_FALSE(guard.interrupted());
    raise(SIGTERM);
    EXPECT_TRUE(guard.interrupted());
    EXPECT_EQ(handled, 0);  // held back while the run gives the terminal back
  }
  EXPECT_EQ(handled, 1);
  const TerminalSignalGuard next(STDIN_FILENO, STDOUT_FILENO);
  EXPECT_FALSE(next.interrupted());
}

// In a child of its own, whose end the parent reads: what the child wrote, and how it ended.
struct ChildEnd {
  std::string said;
  int status = 0;
};
template <class Body>
ChildEnd in_child(Body body) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    body(out[1]);
    _exit(0);
  }
  close(out[1]);
  ChildEnd end;
  char buf[64];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) end.said.append(buf, n);
  close(out[0]);
  waitpid(pid, &end.status, WUNTRACED);
  if (WIFSTOPPED(end.status)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return end;
}

void say(int fd, const char* text) { (void)!write(fd, text, strlen(text)); }

TEST(TerminalSignalGuard, ASignalOfDefaultEffectEndsTheProcessOnlyOnceTheRunHasEnded) {
  for (int signal_number : TerminalSignalGuard::signals) {
    SCOPED_TRACE(signal_number);
    const ChildEnd end = in_child([&](int out) {
      signal(signal_number, SIG_DFL);
      TerminalSignalGuard guard(STDIN_FILENO, STDOUT_FILENO);
      raise(signal_number);
      say(out, guard.interrupted() ? "noted;" : "missed;");
      say(out, "ended;");  // the run's end steps
    });
    EXPECT_EQ(end.said, "noted;ended;");
    ASSERT_TRUE(WIFSIGNALED(end.status));
    EXPECT_EQ(WTERMSIG(end.status), signal_number);
  }
}

TEST(TerminalSignalGuard, AStopWhereNoShellCouldContinueKeepsTheScreen) {
  const ChildEnd end = in_child([](int out) {
    signal(SIGTSTP, SIG_DFL);
    signal(SIGCONT, SIG_DFL);
    if (setsid() < 0) return say(out, "no session");  // a group of its own, orphaned
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return say(out, "no pty");
    TerminalSignalGuard guard(slave, slave);
    guard.hold_terminal(true);
    raise(SIGTSTP);
    say(out, guard.follow_job_control() ? "taken again" : "kept");
    if (!written(master).empty()) say(out, ", written to");
  });
  EXPECT_FALSE(WIFSTOPPED(end.status));
  EXPECT_EQ(end.said, "kept");
}

TEST(TerminalSignalGuard, AnIgnoredSignalStaysIgnored) {
  const ScopedDisposition hup(SIGHUP, SIG_IGN);
  const TerminalSignalGuard guard(STDIN_FILENO, STDOUT_FILENO);
  raise(SIGHUP);  // the process lives on, as under nohup
  EXPECT_FALSE(guard.interrupted());
}

TEST(TerminalSignalGuard, AContinueTakesAHeldTerminalAgain) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  {
    TerminalSignalGuard guard(slave, slave);
    raise(SIGCONT);  // not held yet: the terminal is left as it is
    EXPECT_FALSE(guard.follow_job_control());
    EXPECT_EQ(written(master), "");

    guard.hold_terminal(true);
    raise(SIGCONT);
    EXPECT_EQ(written(master), "");  // the handler only notes it
    EXPECT_TRUE(guard.follow_job_control());
    termios now{};
    tcgetattr(slave, &now);
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(written(master), "\x1b[?1049h\x1b[?2004h");
    EXPECT_FALSE(guard.follow_job_control());  // once per continue
  }
  close(master);
  close(slave);
}

}  // namespace
}  // namespace vesk::tui
