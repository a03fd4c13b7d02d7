#include "vesk/tui/app/clipboard.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "vesk/tui/app/xvfb_test_support.hpp"
#include "welk_core/util/log_capture_test_support.hpp"
#include "welk_core/util/temp_dir_test_support.hpp"

namespace vesk::tui::app {
namespace {

using testing::command_output;
using welk_core::util::ScopedEnv;

class ClipboardTest : public ::testing::Test {
 protected:
  std::optional<std::string> read_back(const std::string& target = "UTF8_STRING") {
    // xclip waits for ever for an owner that never answers.
    return command_output("timeout 10 xclip -o -selection clipboard -t " + target + " 2>/dev/null");
  }

  testing::XvfbServer xvfb_;
  ScopedEnv display_{"DISPLAY", xvfb_.display()};
};

TEST_F(ClipboardTest, ServesTheTextAfterTheCallReturnsForEveryOfferedTarget) {
  Clipboard clipboard;
  const std::string text = "Einkauf 购物\n\n- [ ] Milch 😀";
  ASSERT_TRUE(clipboard.set_text(text));

  EXPECT_EQ(read_back(), text);
  EXPECT_EQ(read_back("STRING"), text);
  const auto targets = read_back("TARGETS");
  ASSERT_TRUE(targets);
  EXPECT_EQ(*targets, "TARGETS\nUTF8_STRING\nSTRING\n");
  EXPECT_FALSE(read_back("image/png"));
}

TEST_F(ClipboardTest, ANewCopyReplacesTheOldOneAndAnotherProgramCanTakeTheSelection) {
  Clipboard clipboard;
  ASSERT_TRUE(clipboard.set_text("first"));
  ASSERT_TRUE(clipboard.set_text("second"));
  EXPECT_EQ(read_back(), "second");

  // Another owner takes the selection: our thread lets go, and a later copy takes it back.
  ASSERT_TRUE(command_output("printf other | xclip -i -selection clipboard >/dev/null 2>&1 &"));
  bool taken = false;
  for (int i = 0; i < 100 && !taken; ++i) {
    taken = read_back() == "other";
    if (!taken) ::usleep(20'000);
  }
  EXPECT_TRUE(taken);
  ASSERT_TRUE(clipboard.set_text("third"));
  EXPECT_EQ(read_back(), "third");
}

TEST_F(ClipboardTest, AnEmptyTextIsServedEmpty) {
  Clipboard clipboard;
  ASSERT_TRUE(clipboard.set_text(""));
  EXPECT_EQ(read_back(), "");
}

TEST_F(ClipboardTest, ALostDisplayEndsTheServingThreadNotTheProcess) {
  welk_core::util::LogCapture log("vesk::tui::app");
  const auto lost = [&] {
    const auto lines = log.lines();
    return std::ranges::find(lines, "WARN X11 clipboard lost its display connection") !=
           lines.end();
  };
  {
    Clipboard clipboard;
    ASSERT_TRUE(clipboard.set_text("text"));
    // No new copy after this: another test's server may take the display number over.
    xvfb_.stop();
    // Xlib's default handler would end the process here; ours lets the serving thread end.
    while (!lost()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }  // and giving the clipboard up must not wait for the dead connection
  EXPECT_TRUE(lost());
}

TEST(ClipboardWithoutDisplay, IsUnavailable) {
  for (std::optional<std::string> display :
       {std::optional<std::string>{}, std::optional<std::string>{":9123"}}) {
    ScopedEnv env("DISPLAY", display);
    Clipboard clipboard;
    auto result = clipboard.set_text("text");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ClipboardError::Kind::Unavailable);
    EXPECT_EQ(result.error().message,
              display ? "cannot open X11 display \":9123\"" : "no X11 display: DISPLAY is not set");
  }
}

}  // namespace
}  // namespace vesk::tui::app
