#include "vesk/tui/terminal_signals.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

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

}  // namespace
}  // namespace vesk::tui
