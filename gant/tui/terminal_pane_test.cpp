// The terminal in a real tmux pane: a small program (this test binary, started in the pane with
// GANT_PANE_PROGRAM set) enters raw mode and the alternate screen, draws a frame with wide
// characters and colours, waits for a key and ends, once normally and once through an
// exception; afterwards the pane must be cooked and on its main screen.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "gant/tui/block.hpp"
#include "gant/tui/paragraph.hpp"
#include "gant/tui/private_mode.hpp"
#include "gant/tui/raw_mode.hpp"
#include "gant/tui/terminal.hpp"
#include "gant/tui/terminal_input.hpp"

namespace gant::tui {
namespace {

constexpr TermColor kPink = TermColor::rgb(0xEC, 0x48, 0x99);
constexpr TermColor kGreen = TermColor::rgb(0x34, 0xD3, 0x99);

void draw_frame(Buffer& buf) {
  const Block block{
      .borders = Borders::All,
      .border_type = BorderType::Rounded,
      .border_style = {.fg = kPink},
      .title = {.spans = {{" Pane ", {.fg = kPink, .add_modifier = TextModifier::Bold}}}}};
  block.render(buf.area(), buf);
  Paragraph{.text = {.lines = {{.spans = {{"\xE4\xBD\xA0\xE5\xA5\xBD wide", {.fg = kGreen}}}},
                               {.spans = {{"plain", {}}}}}}}
      .render(block.inner(buf.area()), buf);
}

// Runs inside the pane only.
TEST(TerminalInPane, DISABLED_Program) {
  const char* mode = std::getenv("GANT_PANE_PROGRAM");
  if (mode == nullptr)
    GTEST_SKIP() << "runs inside the tmux pane of TerminalInPane.RestoresTheTerminal";
  try {
    auto raw = RawMode::enable(STDIN_FILENO);
    ASSERT_TRUE(raw);
    auto alternate = PrivateMode::set(STDOUT_FILENO, PrivateMode::alternate_screen);
    ASSERT_TRUE(alternate);
    auto terminal = Terminal::create(STDOUT_FILENO);
    ASSERT_TRUE(terminal);
    TerminalInput input(STDIN_FILENO);
    ASSERT_TRUE(terminal->draw(draw_frame));
    ASSERT_TRUE(input.read());
    if (std::string(mode) == "throw") throw std::runtime_error("fault after the first frame");
    ASSERT_TRUE(raw->disable());
    ASSERT_TRUE(alternate->reset());
  } catch (const std::runtime_error&) {
    // The guards have restored the terminal on the way out.
  }
}

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  std::size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Polls for up to 20 s: a loaded machine (sanitizer builds, parallel test runs) is slow.
template <class Pred>
bool wait_for(Pred pred) {
  for (int i = 0; i < 400; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A tmux server of this test alone, its socket in a temporary folder; server and folder go
// when the test ends, however it ends.
struct PaneServer {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("gant-pane-" + std::to_string(getpid()));
  std::string tmux;

  PaneServer() {
    std::filesystem::create_directories(dir);
    tmux = "env -u TMUX tmux -u -f /dev/null -S " + (dir / "socket").string() + " ";
  }
  ~PaneServer() {
    run(tmux + "kill-server 2>/dev/null");
    std::filesystem::remove_all(dir);
  }
};

TEST(TerminalInPane, RestoresTheTerminal) {
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe");
  const PaneServer server;
  const std::filesystem::path& dir = server.dir;
  const std::string& tmux = server.tmux;

  for (const std::string mode : {"normal", "throw"}) {
    SCOPED_TRACE(mode);
    // A session per run: killing the only session would end the server while the next run
    // connects to it.
    const std::string pane = " -t pane-" + mode;
    const std::filesystem::path stty_out = dir / ("stty-" + mode);
    const std::string program = "LANG=C.UTF-8 GANT_PANE_PROGRAM=" + mode + " " + exe +
                                " --gtest_filter=TerminalInPane.DISABLED_Program "
                                "--gtest_also_run_disabled_tests --gtest_brief=1"
                                "; stty -a > " +
                                stty_out.string() + "; echo PANE-DONE; sleep 60";
    run(tmux + "new-session -d -s pane-" + mode + " -x 30 -y 6 \"sh -c '" + program + "'\"");
    const auto capture = [&] { return run(tmux + "capture-pane -e -p" + pane); };
    // The whole frame: the title on the first row and the corner on the last.
    ASSERT_TRUE(wait_for([&] {
      const std::string shown = capture();
      return shown.find("Pane") != std::string::npos && shown.find("╯") != std::string::npos;
    })) << capture();
    const std::string frame = capture();
    EXPECT_NE(frame.find("\xE4\xBD\xA0\xE5\xA5\xBD wide"), std::string::npos) << frame;
    EXPECT_NE(frame.find("38;2;236;72;153"), std::string::npos) << frame;  // 24-bit pink border
    EXPECT_NE(frame.find("38;2;52;211;153"), std::string::npos) << frame;  // 24-bit green text
    EXPECT_NE(frame.find("╭"), std::string::npos) << frame;
    EXPECT_EQ(run(tmux + "display-message -p" + pane + " '#{alternate_on}'"), "1\n");

    run(tmux + "send-keys" + pane + " q");
    ASSERT_TRUE(wait_for([&] { return capture().find("PANE-DONE") != std::string::npos; }))
        << capture();
    std::ifstream in(stty_out);
    std::stringstream stty;
    stty << in.rdbuf();
    EXPECT_NE(stty.str().find(" icanon"), std::string::npos) << stty.str();
    EXPECT_EQ(stty.str().find("-icanon"), std::string::npos) << stty.str();
    EXPECT_EQ(stty.str().find("-echo "), std::string::npos) << stty.str();
    EXPECT_EQ(run(tmux + "display-message -p" + pane + " '#{alternate_on}'"), "0\n");
    EXPECT_NE(run(tmux + "capture-pane -p" + pane).find("PANE-DONE"), std::string::npos);
  }
}

}  // namespace
}  // namespace gant::tui
