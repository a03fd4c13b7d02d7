// One key press in the full-screen writing mode with the preview shown: the key fed to the
// editor, then the frame drawn (soft wrap, Markdown render, layout) and diffed against the last
// one, on a 2,000-line text against the same on a 20-line text. Then a 1 MB note: the CPU the
// run takes while nothing happens (a frame every round, as the run loop draws) and a key's whole
// latency, its handling (the unsaved check included) and the next frame.

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "bench/bench_result.hpp"
#include "gant/tui/buffer.hpp"
#include "vesk/tui/app/app.hpp"
#include "vesk/tui/app/key_dispatch.hpp"
#include "vesk/tui/ui/content_writing.hpp"
#include "vesk/tui/ui/frame.hpp"
#include "welk_core/core/db_core.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kWidth = 160;
constexpr std::uint16_t kHeight = 48;
constexpr int kPresses = 200;

// Prose, lists, tasks, quotes and code: what a long note holds.
std::vector<std::string> note_lines(std::size_t count) {
  static const std::vector<std::string> pattern = {
      "## Section heading with `code`",
      "",
      "A paragraph line with **strong** and *emphasis* words that runs long enough to wrap at "
      "least once in "
      "the editor panel when the terminal is of a usual width, as prose does.",
      "A second line of the same paragraph, shorter.",
      "",
      "- a list item",
      "- [ ] an open task",
      "- [x] a finished task",
      "",
      "> a quoted line",
      "",
      "```cpp",
      "int main() { return 0; }",
      "```",
      "",
  };
  std::vector<std::string> lines;
  for (std::size_t i = 0; lines.size() < count; ++i) lines.push_back(pattern[i % pattern.size()]);
  return lines;
}

struct Timing {
  double key_ms = 0;    // the key fed to the editor (the unsaved check included)
  double frame_ms = 0;  // draw and diff
  double idle_ms = 0;   // a frame with no key before it
};

double median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2),
                   values.end());
  return values[values.size() / 2];
}

// Types kPresses characters in the middle of the text, drawing a frame after each.
Timing type_into(vesk::tui::app::App& app, std::size_t line_count) {
  app.edit_content_editor = gant::tui::TextEditor(note_lines(line_count));
  app.edit_content_editor.set_cursor_line_style({});
  app.edit_content_editor.move_cursor({line_count / 2, 0});
  app.mode = vesk::tui::app::AppMode::ContentOnly;
  app.content_preview = true;

  gant::tui::Buffer previous({0, 0, kWidth, kHeight});
  gant::tui::Buffer current = previous;
  std::size_t sink = 0;
  std::vector<double> keys, frames, idles;
  for (int press = -5; press < kPresses; ++press) {  // five warm-up presses
    const auto start = Clock::now();
    app.editor_input(
        gant::tui::KeyEvent::character(U'a' + static_cast<char32_t>((press + 5) % 26)));
    const auto keyed = Clock::now();
    current.reset();
    vesk::tui::ui::draw_content_writing(current, app);
    sink += current.diff(previous).size();
    const auto drawn = Clock::now();
    std::swap(current, previous);
    current.reset();
    vesk::tui::ui::draw_content_writing(current, app);
    sink += current.diff(previous).size();
    const auto idle = Clock::now();
    std::swap(current, previous);
    if (press < 0) continue;
    keys.push_back(std::chrono::duration<double, std::milli>(keyed - start).count());
    frames.push_back(std::chrono::duration<double, std::milli>(drawn - keyed).count());
    idles.push_back(std::chrono::duration<double, std::milli>(idle - drawn).count());
  }
  if (sink == 0) std::abort();
  return {median(keys), median(frames), median(idles)};
}

double cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

constexpr std::size_t kLargeBytes = 1'000'000;

struct LargeNote {
  double idle_cpu_percent = 0;
  double idle_frame_ms = 0;
  double idle_every_ms = 0;  // between idle frames
  double key_ms = 0;
};

// A note of at least 1 MB open in content writing, the cursor in its middle.
LargeNote large_note(vesk::tui::app::App& app) {
  std::vector<std::string> lines;
  std::size_t bytes = 0;
  for (std::string& line : note_lines(40'000)) {
    if (bytes >= kLargeBytes) break;
    // Numbered, so that no two paragraphs are alike, as in a real note.
    if (line.starts_with("A second line")) line += fmt::format(" ({})", lines.size());
    bytes += line.size() + 1;
    lines.push_back(std::move(line));
  }
  const std::size_t middle = lines.size() / 2;
  gant::tui::TextEditor editor(std::move(lines));
  editor.set_cursor_line_style({});
  editor.move_cursor({middle, 0});
  app.edit_content_editor = std::move(editor);
  app.mode = vesk::tui::app::AppMode::ContentOnly;
  app.content_preview = true;

  gant::tui::Buffer previous({0, 0, kWidth, kHeight});
  gant::tui::Buffer current = previous;
  std::size_t sink = 0;
  vesk::tui::ui::Screen screen;
  const auto frame = [&] {
    current.reset();
    screen.draw(current, app);
    sink += current.diff(previous).size();
    std::swap(current, previous);
  };
  frame();

  LargeNote result;
  // Idle: rounds of a wait and a frame for 2 s, CPU against wall time.
  const auto idle_start = Clock::now();
  const double cpu_start = cpu_seconds();
  std::vector<double> idle_frames;
  while (Clock::now() - idle_start < std::chrono::seconds(2)) {
    // The run loop draws again while nothing happens once the screen says it is due.
    std::this_thread::sleep_until(screen.redraw_due());
    const auto start = Clock::now();
    frame();
    idle_frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  const double wall = std::chrono::duration<double>(Clock::now() - idle_start).count();
  result.idle_cpu_percent = 100.0 * (cpu_seconds() - cpu_start) / wall;
  result.idle_frame_ms = median(idle_frames);
  result.idle_every_ms = wall * 1000 / static_cast<double>(idle_frames.size());

  std::vector<double> keys;
  for (int press = -3; press < 30; ++press) {
    const std::vector<gant::tui::InputEvent> key = {
        gant::tui::KeyEvent::character(U'a' + static_cast<char32_t>((press + 3) % 26))};
    const auto start = Clock::now();
    vesk::tui::app::handle_input(app, key, start + std::chrono::seconds(1));
    frame();
    if (press >= 0)
      keys.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  if (sink == 0) std::abort();
  result.key_ms = median(keys);
  return result;
}

}  // namespace

int main() {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / fmt::format("content_writing_bench_{}", ::getpid());
  std::filesystem::create_directories(dir);
  auto db = welk_core::core::open_database("sqlite:" + (dir / "vesk.db").string());
  if (!db) {
    fmt::print(stderr, "content_writing_bench: {}\n", db.error().to_string());
    return 1;
  }
  auto app = vesk::tui::app::App::create(*db);
  const Timing small = type_into(app, 20);
  const Timing large = type_into(app, 2000);
  const LargeNote note = large_note(app);
  std::filesystem::remove_all(dir);

  fmt::print(
      "content_writing_bench: one key press while writing, preview shown, {}x{} terminal (median "
      "of {})\n",
      kWidth, kHeight, kPresses);
  fmt::print("  20-line text:    frame {:7.3f} ms   key {:7.3f} ms   idle frame {:7.3f} ms\n",
             small.frame_ms, small.key_ms, small.idle_ms);
  fmt::print("  2,000-line text: frame {:7.3f} ms   key {:7.3f} ms   idle frame {:7.3f} ms\n",
             large.frame_ms, large.key_ms, large.idle_ms);
  fmt::print("  frame ratio {:.2f}x the 20-line frame (target under 4x; frame target under 8 ms)\n",
             large.frame_ms / small.frame_ms);
  fmt::print("  key press in all {:.3f} ms against {:.3f} ms\n", large.key_ms + large.frame_ms,
             small.key_ms + small.frame_ms);
  const double ratio = large.frame_ms / small.frame_ms;
  bench_result("content writing: 2,000-line frame / 20-line frame", fmt::format("{:.2f}x", ratio),
               "< 4x", ratio < 4);
  bench_result("content writing: 2,000-line frame", fmt::format("{:.3f} ms", large.frame_ms),
               "< 8 ms", large.frame_ms < 8);
  fmt::print(
      "  1 MB note: idle {:.2f} % of a core (frame {:.3f} ms every {:.0f} ms), key {:.3f} ms "
      "(handling and the next frame)\n",
      note.idle_cpu_percent, note.idle_frame_ms, note.idle_every_ms, note.key_ms);
  bench_result("content writing: idle CPU, 1 MB note, preview shown",
               fmt::format("{:.2f} %", note.idle_cpu_percent), "<= 2 %",
               note.idle_cpu_percent <= 2);
  bench_result("content writing: key latency, 1 MB note, preview shown",
               fmt::format("{:.3f} ms", note.key_ms), "< 16 ms", note.key_ms < 16);
  return 0;
}
