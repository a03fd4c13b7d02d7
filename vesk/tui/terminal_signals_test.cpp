#include "vesk/tui/terminal_signals.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <string>

namespace vesk::tui {
namespace {

volatile sig_atomic_t handled = 0;
void count(int) { handled = handled + 1; }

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

TEST(TerminalSignalGuard, AnIgnoredSignalStaysIgnored) {
  const ScopedDisposition hup(SIGHUP, SIG_IGN);
  const TerminalSignalGuard guard(STDIN_FILENO, STDOUT_FILENO);
  raise(SIGHUP);  // the process lives on, as under nohup
  EXPECT_FALSE(guard.interrupted());
}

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

TEST(TerminalSignalGuard, AContinueTakesAHeldTerminalAgain) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  {
    TerminalSignalGuard guard(slave, slave);
    raise(SIGCONT);  // not held yet: the terminal is left as it is
    EXPECT_FALSE(guard.take_continued());
    EXPECT_EQ(written(master), "");

    guard.hold_terminal(true);
    raise(SIGCONT);
    termios now{};
    tcgetattr(slave, &now);
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(written(master), "\x1b[?1049h\x1b[?2004h");
    EXPECT_TRUE(guard.take_continued());
    EXPECT_FALSE(guard.take_continued());  // once per continue
  }
  close(master);
  close(slave);
}

}  // namespace
}  // namespace vesk::tui
