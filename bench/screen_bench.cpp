// Screen frames with 10,000 loaded items against 10, both drawn through a real terminal (a
// pseudo terminal whose screen side is drained by a thread): an idle frame (draw, diff, write)
// and the frame after a selection move, at 120x40 on the Todo tab with the preview shown.
// Target: an idle frame with 10,000 items at most 2x the one with 10, and 0 bytes when idle.

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "gant/tui/raw_mode.hpp"
#include "gant/tui/terminal.hpp"
#include "vesk/tui/app/app.hpp"
#include "vesk/tui/app/item_list.hpp"
#include "vesk/tui/ui/frame.hpp"
#include "welk_core/core/db_core.hpp"
#include "welk_core/util/temp_dir_test_support.hpp"

namespace {

using vesk::tui::app::App;
using welk_core::entity::BoardData;

constexpr std::uint16_t columns = 120;
constexpr std::uint16_t rows = 40;
constexpr int idle_frames = 300;
constexpr int moves = 300;
constexpr std::int64_t now = 1'741'579'200;  // a fixed "now" for the local day

// The screen side of a pseudo terminal, read and dropped on a thread so writes never block.
class DrainedPty {
 public:
  DrainedPty() {
    winsize ws{rows, columns, 0, 0};
    if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
    drain_ = std::jthread([fd = master_](std::stop_token stop) {
      char buf[65536];
      pollfd p{fd, POLLIN, 0};
      while (!stop.stop_requested()) {
        if (::poll(&p, 1, 20) > 0 && ::read(fd, buf, sizeof buf) <= 0) return;
      }
    });
  }
  ~DrainedPty() {
    drain_.request_stop();
    drain_.join();
    ::close(slave_);
    ::close(master_);
  }
  int slave() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::jthread drain_;
};

std::vector<BoardData> make_items(std::size_t count) {
  static const char* const types[] = {"Todo", "Todo", "Note", "Thought", "Link", "Diary", "Todo", "Quote"};
  std::vector<BoardData> items;
  items.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    BoardData item;
    item.id = fmt::format("{:08x}-0000-4000-8000-{:012x}", i, i);
    item.type_name = types[i % std::size(types)];
    item.title = fmt::format("Item number {} with a title", i);
    item.content = fmt::format(
        "# Heading {}\n\nSome **bold** text and a [link](https://example.com/{}).\n\n- one\n- two\n\n"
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

struct Figures {
  double idle_us = 0;
  std::size_t idle_bytes = 0;
  double move_us = 0;
  std::size_t move_bytes = 0;
};

Figures measure(std::size_t count) {
  welk_core::util::TempDir dir;
  auto db = welk_core::core::open_database("sqlite:" + (dir.path() / "bench.db").string());
  if (!db) throw std::runtime_error(db.error().to_string());
  App app = App::create(*db, [] { return now; });
  app.items = make_items(count);
  ++app.items_generation;
  vesk::tui::app::refresh_summaries(app);
  vesk::tui::app::clamp_selection(app);
  vesk::tui::app::refresh_preview(app);
  app.show_preview = true;

  DrainedPty pty;
  auto raw = gant::tui::RawMode::enable(pty.slave());
  auto terminal = gant::tui::Terminal::create(pty.slave());
  if (!raw || !terminal) throw std::runtime_error("no terminal");
  vesk::tui::ui::Screen screen;
  const vesk::tui::ui::FrameTime time = vesk::tui::ui::FrameTime::now();  // animations held still
  const auto frame = [&] {
    if (!terminal->draw([&](gant::tui::Buffer& buf) { screen.draw(buf, app, time); })) {
      throw std::runtime_error("draw failed");
    }
  };
  frame();

  Figures out;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < idle_frames; ++i) frame();
  out.idle_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                idle_frames;
  out.idle_bytes = terminal->last_frame_bytes();

  std::chrono::steady_clock::duration spent{};
  for (int i = 0; i < moves; ++i) {
    if (i % 2 == 0) {
      vesk::tui::app::select_next(app);
    } else {
      vesk::tui::app::select_previous(app);
    }
    start = std::chrono::steady_clock::now();
    frame();
    spent += std::chrono::steady_clock::now() - start;
    out.move_bytes = std::max(out.move_bytes, terminal->last_frame_bytes());
  }
  out.move_us = std::chrono::duration<double, std::micro>(spent).count() / moves;
  return out;
}

}  // namespace

int main() {
  welk_core::util::TempDir home;
  welk_core::util::ScopedEnv home_env("HOME", home.path().string());
  welk_core::util::ScopedEnv zone("TZ", "Asia/Shanghai");
  const Figures few = measure(10);
  const Figures many = measure(10'000);
  fmt::print("screen frame, 120x40, Todo tab with preview (draw + diff + write to a pty)\n");
  fmt::print("  idle frame:      10 items {:8.1f} us ({} bytes), 10,000 items {:8.1f} us ({} bytes), ratio {:.2f} (target <= 2)\n",
             few.idle_us, few.idle_bytes, many.idle_us, many.idle_bytes, many.idle_us / few.idle_us);
  fmt::print("  selection move:  10 items {:8.1f} us ({} bytes), 10,000 items {:8.1f} us ({} bytes), ratio {:.2f}\n",
             few.move_us, few.move_bytes, many.move_us, many.move_bytes, many.move_us / few.move_us);
  return 0;
}
