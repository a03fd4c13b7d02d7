// Screen frames with 10,000 loaded items against 10, both drawn through a real terminal (a
// pseudo terminal whose screen side is drained by a thread): an idle frame (draw, diff, write)
// and the frame after a selection move, at 120x40 on the Todo tab with the preview shown. The
// animations are held at one instant, so an idle frame has nothing to write.
// Target: an idle frame with 10,000 items at most 2x the one with 10, and 0 bytes when idle.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "bench/bench_result.hpp"
#include "bench/drained_pty.hpp"
#include "gant/tui/raw_mode.hpp"
#include "gant/tui/terminal.hpp"
#include "vesk/tui/app/app.hpp"
#include "vesk/tui/app/item_list.hpp"
#include "vesk/tui/ui/frame.hpp"
#include "welk_core/core/db_core.hpp"
#include "welk_core/util/temp_dir_test_support.hpp"

namespace {

using vesk::tui::app::App;
using welk_core::services::BoardListRow;

constexpr std::uint16_t columns = 120;
constexpr std::uint16_t rows = 40;
constexpr int idle_frames = 300;
constexpr int moves = 300;
constexpr std::int64_t now = 1'741'579'200;  // a fixed "now" for the local day

std::vector<BoardListRow> make_items(std::size_t count) {
  static const char* const types[] = {"Todo", "Todo",  "Note", "Thought",
                                      "Link", "Diary", "Todo", "Quote"};
  std::vector<BoardListRow> items;
  items.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    BoardListRow item;
    item.id = fmt::format("{:08x}-0000-4000-8000-{:012x}", i, i);
    item.type_name = types[i % std::size(types)];
    item.title = fmt::format("Item number {} with a title", i);
    item.content = fmt::format(
        "# Heading {}\n\nSome **bold** text and a [link](https://example.com/{}).\n\n- one\n- "
        "two\n\n"
        "due: 2025-03-{:02} 10:00\n\n```python\nprint({})\n```\n",
        i, i, 1 + i % 28, i);
    item.status = i % 5 == 0 ? "Done" : "Todo";
    item.created_at = now - static_cast<std::int64_t>(i) * 600;
    item.updated_at = item.created_at;
    if (i % 3 == 0) item.start_time = now - static_cast<std::int64_t>(i % 48) * 1800;
    items.push_back(std::move(item));
  }
  return items;
}

// The median resists the other processes of a busy machine better than the mean.
double median(std::vector<double> samples) {
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  return samples[samples.size() / 2];
}

// One screen over `count` items, drawn into its own terminal.
class Bench {
 public:
  explicit Bench(std::size_t count) : db_(open(dir_)), app_(App::create(db_, [] { return now; })) {
    app_.list.replace(make_items(count));
    vesk::tui::app::clamp_selection(app_);
    vesk::tui::app::refresh_preview(app_);
    app_.show_preview = true;
    if (!raw_ || !terminal_) throw std::runtime_error("no terminal");
    frame();
  }

  // Draws one frame (draw, diff, write); its time in microseconds.
  double frame() {
    const auto start = std::chrono::steady_clock::now();
    if (!terminal_->draw([&](gant::tui::Buffer& buf) { screen_.draw(buf, app_, time_); })) {
      throw std::runtime_error("draw failed");
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
  }
  std::size_t bytes() const { return terminal_->last_frame_bytes(); }
  // Alternately down and up one row.
  void move(int i) {
    if (i % 2 == 0) {
      vesk::tui::app::select_next(app_);
    } else {
      vesk::tui::app::select_previous(app_);
    }
  }

 private:
  static welk_core::core::DatabaseHandle open(const welk_core::util::TempDir& dir) {
    auto db = welk_core::core::open_database("sqlite:" + (dir.path() / "bench.db").string());
    if (!db) throw std::runtime_error(db.error().to_string());
    return std::move(*db);
  }

  welk_core::util::TempDir dir_;
  welk_core::core::DatabaseHandle db_;
  App app_;
  DrainedPty pty_{rows, columns};
  std::expected<gant::tui::RawMode, gant::tui::TerminalError> raw_ =
      gant::tui::RawMode::enable(pty_.slave());
  std::expected<gant::tui::Terminal, gant::tui::TerminalError> terminal_ =
      gant::tui::Terminal::create(pty_.slave());
  vesk::tui::ui::Screen screen_;
  const vesk::tui::ui::FrameTime time_ = vesk::tui::ui::FrameTime::now();  // animations held still
};

// Frame times and the most bytes one frame wrote.
struct Samples {
  std::vector<double> us;
  std::size_t bytes = 0;

  void frame(Bench& bench) {
    us.push_back(bench.frame());
    bytes = std::max(bytes, bench.bytes());
  }
};

}  // namespace

int main() {
  welk_core::util::TempDir home;
  welk_core::util::ScopedEnv home_env("HOME", home.path().string());
  welk_core::util::ScopedEnv zone("TZ", "Asia/Shanghai");
  Bench few(10);
  Bench many(10'000);
  // Frames of both sizes alternate, so both meet the same load of a shared machine.
  Samples few_idle, many_idle, few_move, many_move;
  for (int i = 0; i < idle_frames; ++i) {
    few_idle.frame(few);
    many_idle.frame(many);
  }
  for (int i = 0; i < moves; ++i) {
    few.move(i);
    many.move(i);
    few_move.frame(few);
    many_move.frame(many);
  }
  const auto report = [](const char* what, const Samples& a, const Samples& b, const char* target) {
    const double ua = median(a.us);
    const double ub = median(b.us);
    fmt::print(
        "  {:<16} 10 items {:7.1f} us ({} bytes), 10,000 items {:7.1f} us ({} bytes), ratio "
        "{:.2f}{}\n",
        what, ua, a.bytes, ub, b.bytes, ub / ua, target);
  };
  fmt::print(
      "screen frame, 120x40, Todo tab with preview (draw + diff + write to a pty; median)\n");
  report("idle frame:", few_idle, many_idle, " (target <= 2, 0 bytes)");
  report("selection move:", few_move, many_move, "");
  const double idle_ratio = median(many_idle.us) / median(few_idle.us);
  bench_result("screen: idle frame at 10,000 items / at 10", fmt::format("{:.2f}x", idle_ratio),
               "<= 2x", idle_ratio <= 2);
  bench_result("screen: idle frame bytes at 10,000 items", fmt::format("{}", many_idle.bytes), "0",
               many_idle.bytes == 0);
  return 0;
}
