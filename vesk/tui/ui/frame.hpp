#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "gant/tui/buffer.hpp"
#include "gant/tui/styled_text.hpp"
#include "vesk/tui/app/app.hpp"
#include "vesk/tui/ui/dashboard_lines.hpp"
#include "vesk/tui/ui/list_row.hpp"

namespace vesk::tui::ui {

// The clocks a frame reads for its animations: the wall clock (spinner, wave, dashboard banner)
// and the monotonic clock (the toggle flash). The local day comes from the App's own clock.
struct FrameTime {
  std::int64_t wall_ms = 0;
  std::chrono::steady_clock::time_point monotonic = {};

  static FrameTime now();
};

// The screen of a run. `draw` paints one whole frame from the App; what does not change from
// one frame to the next (counts per item load and day, the rendered preview
// per text, the date labels of the rows in view) is kept here so an idle frame stays cheap with
// many items. What the screen shows never depends on what was kept. One Screen draws the one App
// of a run: what it keeps is told apart by the item list's generation, not by the App; it keeps
// no pointer into the items (the tab's rows are the list's own).
class Screen {
 public:
  // Header, tab bar, list and preview (or the Todo tab's empty state), dashboard, status bar and
  // the status message, then the popups over them.
  void draw(gant::tui::Buffer& buf, app::App& app, const FrameTime& time = FrameTime::now());

 private:
  struct Stats {
    std::uint64_t generation = 0;
    std::int64_t today = 0;
    bool valid = false;
    std::array<std::size_t, 18> per_type = {};
    DashboardCounts dashboard = {};
  };
  // By item id, for the items of one generation and day.
  struct Labels {
    std::uint64_t generation = 0;
    std::int64_t today = 0;
    std::unordered_map<std::string, RowLabels, app::IdHash, std::equal_to<>> by_id = {};
  };
  struct RenderedPreview {
    bool valid = false;
    std::string source = {};
    gant::tui::StyledText text = {};
  };

  const Stats& stats(const app::App& app, std::int64_t today);
  const RowLabels& labels(const app::App& app, const welk_core::services::BoardListRow& item,
                          std::int64_t today, std::int64_t now);
  gant::tui::StyledText& rendered_preview(const std::string& markdown);

  void draw_main(gant::tui::Buffer& buf, const gant::tui::Rect& area, app::App& app,
                 const FrameTime& time, std::int64_t now, std::int64_t today);

  Stats stats_;
  Labels labels_;
  RenderedPreview preview_;
};

// How long a frame stays right while nothing happens, so how long a round waits for input before
// it draws again: the browse screen animates (spinner, dashboard, the toggle flash) every 16 ms;
// the writing screen shows nothing that moves faster than its minute labels, and a large text
// there should cost nothing while idle (a resize of the terminal shows up to 100 ms late).
std::chrono::milliseconds redraw_interval(const app::App& app);

// The key hints of the status bar: by focus on the browse screen, one text in every other mode.
std::string_view status_hint(app::AppMode mode, app::Focus focus);

}  // namespace vesk::tui::ui
