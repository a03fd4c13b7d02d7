// Typing into a 2,000-line text in the full-screen writing mode with the preview shown: a burst
// of 200 keys that arrived together, handled in one round and followed by one frame, against
// the same 200 keys arriving one at a time, each handled and followed by its own frame (the
// baseline: what every key cost before rounds). Both end with the same text and screen.
// Then what a round adds to keep the unsaved writing of a 1 MB text ready for a hang-up.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "bench/bench_result.hpp"
#include "gant/tui/buffer.hpp"
#include "vesk/content_utils/content.hpp"
#include "vesk/tui/app/app.hpp"
#include "vesk/tui/app/key_dispatch.hpp"
#include "vesk/tui/ui/frame.hpp"
#include "vesk/tui/unsaved_recovery.hpp"
#include "welk_core/core/db_core.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using vesk::tui::app::App;

constexpr std::uint16_t kWidth = 160;
constexpr std::uint16_t kHeight = 48;
constexpr int kKeys = 200;
constexpr int kRounds = 7;

std::string note(std::size_t line_count) {
  static const std::vector<std::string> pattern = {
      "## Section heading with `code`",
      "",
      "A paragraph line with **strong** and *emphasis* words that runs long enough to wrap at "
      "least once.",
      "",
      "- a list item",
      "- [ ] an open task",
      "",
      "```cpp",
      "int main() { return 0; }",
      "```",
      "",
  };
  std::string text;
  for (std::size_t i = 0; i < line_count; ++i) text += pattern[i % pattern.size()] + "\n";
  return text;
}

// The App writing a stored item of `lines` lines, cursor in the middle.
void start_writing(App& app, std::size_t lines) {
  welk_core::services::BoardListRow item;
  item.id = "bench";
  item.content = vesk::content_utils::markdown_to_document_json(std::nullopt, note(lines));
  app.load_item_into_editor(item);
  app.enter_content_mode();
  app.edit_content_editor.move_cursor({lines / 2, 0});
}

// The App writing a stored 2,000-line item, cursor in the middle, one frame drawn.
void start_writing(App& app, vesk::tui::ui::Screen& screen, gant::tui::Buffer& buffer) {
  start_writing(app, 2000);
  buffer.reset();
  screen.draw(buffer, app);
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2),
                   values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / fmt::format("input_round_bench_{}", ::getpid());
  std::filesystem::create_directories(dir);
  auto db = welk_core::core::open_database("sqlite:" + (dir / "vesk.db").string());
  if (!db) {
    fmt::print(stderr, "input_round_bench: {}\n", db.error().to_string());
    return 1;
  }
  std::vector<gant::tui::InputEvent> keys;
  for (int i = 0; i < kKeys; ++i)
    keys.push_back(gant::tui::KeyEvent::character(U'a' + static_cast<char32_t>(i % 26)));

  std::vector<double> bursts, singles;
  std::string burst_text, single_text;
  for (int round = 0; round < kRounds; ++round) {
    gant::tui::Buffer buffer({0, 0, kWidth, kHeight});
    {
      App app = App::create(*db);
      vesk::tui::ui::Screen screen;
      start_writing(app, screen, buffer);
      const auto start = Clock::now();
      vesk::tui::app::handle_input(app, keys);
      buffer.reset();
      screen.draw(buffer, app);
      bursts.push_back(ms_since(start));
      burst_text = vesk::tui::app::editor_text(app.edit_content_editor);
    }
    {
      App app = App::create(*db);
      vesk::tui::ui::Screen screen;
      start_writing(app, screen, buffer);
      const auto start = Clock::now();
      for (const auto& key : keys) {
        vesk::tui::app::handle_input(app, std::span(&key, 1));
        buffer.reset();
        screen.draw(buffer, app);
      }
      singles.push_back(ms_since(start));
      single_text = vesk::tui::app::editor_text(app.edit_content_editor);
    }
  }

  // 55,000 lines are about 1 MB.
  std::vector<double> keeps;
  std::size_t kept_bytes = 0;
  {
    App app = App::create(*db);
    start_writing(app, 55'000);
    vesk::tui::app::handle_input(app, std::span(keys.data(), 1));
    kept_bytes = vesk::tui::app::editor_text(app.edit_content_editor).size();
    vesk::tui::UnsavedRecovery recovery(dir / "recovered");
    for (int round = 0; round < 21; ++round) {
      // A round that typed: one that changed nothing keeps what is ready.
      vesk::tui::app::handle_input(app, std::span(keys.data() + round % keys.size(), 1));
      const auto start = Clock::now();
      recovery.keep(app);
      keeps.push_back(ms_since(start));
    }
  }
  std::filesystem::remove_all(dir);
  if (burst_text != single_text) {
    fmt::print(stderr, "input_round_bench: the two ways typed different texts\n");
    return 1;
  }
  const double burst = median(bursts), single = median(singles);
  fmt::print(
      "input_round_bench: {} keys typed into a 2,000-line text while writing, preview shown, {}x{} "
      "(median of {})\n",
      kKeys, kWidth, kHeight, kRounds);
  fmt::print("  burst handled in one round, one frame: {:8.2f} ms\n", burst);
  fmt::print("  one key at a time, a frame after each: {:8.2f} ms\n", single);
  fmt::print("  ratio {:.3f}x the one-at-a-time baseline\n", burst / single);
  bench_result("input round: 200-key burst / one key at a time",
               fmt::format("{:.3f}x", burst / single), "< 1x", burst < single);
  const double keep = median(keeps);
  fmt::print("  keeping {:.2f} MB of unsaved writing ready, per round: {:.3f} ms (median of {})\n",
             static_cast<double>(kept_bytes) / 1e6, keep, keeps.size());
  bench_result("input round: keeping 1 MB of unsaved writing ready", fmt::format("{:.2f} ms", keep),
               "< 2 ms", keep < 2.0);
  return 0;
}
