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

// The longest a frame stands while nothing happens.
inline constexpr std::chrono::seconds redraw_at_least_every{1};

// The screen of a run. `draw` paints one whole frame from the App; what does not change from
// one frame to the next (counts per item load and day, the rendered preview
// per text, the date labels of the rows in view) is kept here so an idle frame stays cheap with
// many items. What the screen shows never depends on what was kept. One Screen draws the one App
// of a run: what it keeps is told apart by the item list's generation, not by the App; it keeps
// no pointer into the items (the tab's rows are the list's own).
class Screen {
 public:
  // Header, tab bar, list and preview (or the Todo tab's empty state), dashboard, status bar and
  // the status message, then the popups over them; the writing screen alone, which covers it all.
  void draw(gant::tui::Buffer& buf, app::App& app, const FrameTime& time = FrameTime::now());

  // When the last frame, with the App as it was, would look different if drawn again: the next
  // step of an animation it shows (spinner, wave, dashboard banner, toggle flash), and at the
  // latest redraw_at_least_every after it was drawn, which takes care of what changes more
  // slowly (the local day) and of any change that nobody told the run loop about.
  std::chrono::steady_clock::time_point redraw_due() const { return redraw_due_; }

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

  void draw_browse(gant::tui::Buffer& buf, app::App& app, const FrameTime& time);
  // `wall_ms` is the wall clock as the animations read it.
  void draw_main(gant::tui::Buffer& buf, const gant::tui::Rect& area, app::App& app,
                 const FrameTime& time, std::int64_t wall_ms, std::int64_t now, std::int64_t today);
  // The selected row's accent: the toggle flash while it lasts, which ends here once it is over.
  TermColor selected_accent(app::App& app, const std::vector<const app::BoardListRow*>& rows,
                            std::size_t selected, std::chrono::steady_clock::time_point monotonic);
  // The frame shows something that changes each time `elapsed_ms`, its clock at `now`, passes a
  // multiple of `step_ms`.
  void moves_every(std::int64_t step_ms, std::int64_t elapsed_ms,
                   std::chrono::steady_clock::time_point now);

  std::chrono::steady_clock::time_point redraw_due_{};
  Stats stats_;
  Labels labels_;
  RenderedPreview preview_;
};

// The key hints of the status bar: by focus on the browse screen, one text in every other mode.
std::string_view status_hint(app::AppMode mode, app::Focus focus);

}  // namespace vesk::tui::ui
