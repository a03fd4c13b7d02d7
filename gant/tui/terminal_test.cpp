/*
 * Exercises Terminal, the raw and private-mode guards and TerminalInput against a pseudo terminal
 * from openpty. The code under test writes to the slave side, and the test reads the master side
 * to see exactly which bytes reached the screen. Raw mode is enabled before drawing so that the
 * byte-exact expectations see bytes as written.
 */
#include "gant/tui/terminal.hpp"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include "gant/tui/private_mode.hpp"
#include "gant/tui/raw_mode.hpp"
#include "gant/tui/terminal_input.hpp"

namespace gant::tui {
namespace {

// A pseudo terminal: the program side (slave) and the screen side (master).
struct Pty {
  int master = -1, slave = -1;
  Pty(unsigned short cols, unsigned short rows) {
    winsize ws{rows, cols, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
  }
  ~Pty() {
    close(master);
    close(slave);
  }
  void resize(unsigned short cols, unsigned short rows) {
    winsize ws{rows, cols, 0, 0};
    // Setting the size on the slave is what Terminal reads through TIOCGWINSZ on its next
    // out_of_date or draw.
    ioctl(slave, TIOCSWINSZ, &ws);
  }
  // Everything the program wrote so far.
  std::string screen_bytes() {
    std::string out;
    pollfd p{master, POLLIN, 0};
    char buf[4096];
    // Reads until 50 ms pass with nothing new, which drains the output so each check sees only
    // what came after the last one.
    while (::poll(&p, 1, 50) > 0) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  void type(std::string_view bytes) { (void)!::write(master, bytes.data(), bytes.size()); }
  bool canonical() {
    termios t{};
    tcgetattr(slave, &t);
    // Canonical here means both line editing and echo are on, the state the guards must restore.
    return (t.c_lflag & ICANON) != 0 && (t.c_lflag & ECHO) != 0;
  }
};

TEST(Terminal, DrawsWholeFramesThenOnlyChangesAndRepaintsOnResizeOrInvalidation) {
  Pty pty(10, 3);
  {
    auto raw = RawMode::enable(pty.slave);  // no output processing: bytes arrive as written
    ASSERT_TRUE(raw);
    auto term = Terminal::create(pty.slave);
    ASSERT_TRUE(term);
    Rect seen;
    const auto frame = [&](std::string text) {
      return [&seen, text](Buffer& buf) {
        seen = buf.area();
        buf.set_string(0, 1, text, {}, buf.area().width);
      };
    };
    const auto out_of_date = [&] { return term->out_of_date().value(); };
    EXPECT_TRUE(out_of_date());
    ASSERT_TRUE(term->draw(frame("hi")));
    EXPECT_FALSE(out_of_date());
    EXPECT_EQ(seen, (Rect{0, 0, 10, 3}));
    // set_string at y 1 appears as row 2, column 1, because terminal positions are 1-based.
    EXPECT_EQ(pty.screen_bytes(), "\x1b[2J\x1b[?25l\x1b[2;1H\x1b[0mhi\x1b[0m");

    ASSERT_TRUE(term->draw(frame("hi")));
    EXPECT_EQ(term->last_frame_bytes(), 0U);  // idle frame
    EXPECT_EQ(pty.screen_bytes(), "");

    ASSERT_TRUE(term->draw(frame("ho")));
    // Only the changed cell goes out: "o" at buffer (1, 1), that is row 2, column 2.
    EXPECT_EQ(pty.screen_bytes(), "\x1b[2;2H\x1b[0mo\x1b[0m");

    pty.resize(4, 2);
    EXPECT_TRUE(out_of_date());
    ASSERT_TRUE(term->draw(frame("ho")));
    EXPECT_FALSE(out_of_date());
    EXPECT_EQ(seen, (Rect{0, 0, 4, 2}));
    // The resize clears and repaints but sends no hide sequence, since cursor_hidden_ is still
    // true.
    EXPECT_EQ(pty.screen_bytes(), "\x1b[2J\x1b[2;1H\x1b[0mho\x1b[0m");

    term->invalidate();
    EXPECT_TRUE(out_of_date());
    ASSERT_TRUE(term->draw(frame("ho")));
    EXPECT_FALSE(out_of_date());
    // invalidate reset cursor_hidden_, so the hide sequence is sent again.
    EXPECT_EQ(pty.screen_bytes(), "\x1b[2J\x1b[?25l\x1b[2;1H\x1b[0mho\x1b[0m");
  }
  EXPECT_EQ(pty.screen_bytes(), "\x1b[?25h");  // the cursor comes back
  // Leaving the block ran the raw-mode guard's destructor, and canonical mode is expected back.
  EXPECT_TRUE(pty.canonical());
}

TEST(Terminal, ErrorsCarryTheSystemText) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const auto term = Terminal::create(pipe_fds[1]);
  ASSERT_FALSE(term);
  // A pipe is not a terminal, so the size ioctl fails and the errno text comes through unchanged.
  EXPECT_EQ(term.error().to_string(), "Inappropriate ioctl for device");
  const auto raw = RawMode::enable(pipe_fds[0]);
  ASSERT_FALSE(raw);
  EXPECT_EQ(raw.error().to_string(), "Inappropriate ioctl for device");
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST(Terminal, GuardsRestoreTheTerminalOnEveryPath) {
  Pty pty(10, 3);
  {
    auto raw = RawMode::enable(pty.slave);
    ASSERT_TRUE(raw);
    EXPECT_FALSE(pty.canonical());
    ASSERT_TRUE(raw->disable());
    EXPECT_TRUE(pty.canonical());
  }
  EXPECT_THROW(
      {
        auto raw = RawMode::enable(pty.slave);
        auto alt = PrivateMode::set(pty.slave, PrivateMode::alternate_screen);
        throw std::runtime_error("fault while drawing");
      },
      std::runtime_error);
  EXPECT_TRUE(pty.canonical());
  // Both guards unwound during the throw: the alternate screen was entered and then left.
  EXPECT_EQ(pty.screen_bytes(), "\x1b[?1049h\x1b[?1049l");
}

TEST(Terminal, InputWaitsAtMostTheTimeoutAndDecodesKeys) {
  Pty pty(10, 3);
  auto raw = RawMode::enable(pty.slave);
  ASSERT_TRUE(raw);
  TerminalInput input(pty.slave);
  auto ready = input.poll(std::chrono::milliseconds(16));
  ASSERT_TRUE(ready);
  EXPECT_FALSE(*ready);
  pty.type("q\x1b[1;5D");
  ready = input.poll(std::chrono::milliseconds(500));
  ASSERT_TRUE(ready);
  EXPECT_TRUE(*ready);
  EXPECT_EQ(input.read(), InputEvent{KeyEvent::character(U'q')});
  // The sequence typed after q decodes to a single Left key carrying Control.
  EXPECT_EQ(input.read(), InputEvent{KeyEvent::key(KeyCode::Left, KeyModifiers::Control)});
}

}  // namespace
}  // namespace gant::tui
