/*
 * Paints one whole frame from the App's state: header, tab bar, the item list with an optional
 * preview, the dashboard band, the status bar and message, then any popups over them. `draw` first
 * sets `redraw_due_` one `redraw_at_least_every` ahead, and each animated part it actually shows
 * pulls that time earlier through `moves_every`, so the run loop learns when the picture would
 * next change. Three caches keep idle frames cheap. The per-type and dashboard counts are keyed by
 * the list generation and local day, the row labels by generation, day and item id, and the
 * rendered markdown by its source text. `selected_accent` can clear `app.recent_change` once its
 * flash is over, which is why the App is passed mutably.
 */
#include "vesk/tui/ui/frame.hpp"

#include <algorithm>

#include "gant/tui/block.hpp"
#include "gant/tui/md_view/render_markdown.hpp"
#include "vesk/tui/app/item_list.hpp"
#include "vesk/tui/app/local_time.hpp"
#include "vesk/tui/app/tabs.hpp"
#include "vesk/tui/ui/dashboard.hpp"
#include "vesk/tui/ui/date_labels.hpp"
#include "vesk/tui/ui/frame_layout.hpp"
#include "vesk/tui/ui/header.hpp"
#include "vesk/tui/ui/item_list.hpp"
#include "vesk/tui/ui/popups.hpp"
#include "vesk/tui/ui/preview_panel.hpp"
#include "vesk/tui/ui/status_bar.hpp"
#include "vesk/tui/ui/tab_bar.hpp"
#include "welk_core/util/local_time.hpp"

namespace vesk::tui::ui {

namespace {

using app::App;
using app::AppMode;
using app::Focus;
using gant::tui::Buffer;
using gant::tui::Rect;
using welk_core::entity::BoardDataType;
using welk_core::services::BoardListRow;
using welk_core::util::local_days;
using welk_core::util::weekday_of_days;

// Used only when `local_days` yields nothing: then `today` is whole days of the App clock's
// seconds, e.g. now = 172800 gives day 2.
constexpr std::int64_t seconds_per_day = 86400;

// The header's editor is drawn focused only in Browse mode, with QuickAdd focus and neither the
// new nor the edit popup open.
bool quick_add_focused(const App& app) {
  return app.focus == Focus::QuickAdd && !app.show_new_popup && !app.show_edit_popup &&
         app.mode == AppMode::Browse;
}

// Decides whether the selected row gets the accent (and the toggle flash): the list must have
// focus in Browse mode with no new, edit or delete-confirm popup in front of it.
bool list_active(const App& app) {
  return app.focus == Focus::List && app.mode == AppMode::Browse && !app.show_new_popup &&
         !app.show_edit_popup && !app.show_delete_confirm;
}

// The tab the bar and the list show: the current one, tab 0 for an index outside the table.
std::uint8_t shown_tab(const App& app) {
  return app.current_tab < app::tab_count ? app.current_tab : 0;
}

PreviewState preview_state(const App& app, std::int64_t now) {
  if (!app.preview) return PreviewState::NoSelection;
  if (app.current_tab == 0 && !app.selected_id) {
    const app::LocalDay today = app::local_day(now);
    if (!has_open_todo_today(app.list.items(), today.start, today.end))
      return PreviewState::AllClear;
  }
  return PreviewState::Markdown;
}

}  // namespace

// Both clocks are read together so one frame's wall-clock animations and its monotonic flash
// timing agree; `wall_ms` is milliseconds since the system clock's epoch.
FrameTime FrameTime::now() {
  const auto wall = std::chrono::system_clock::now().time_since_epoch();
  return {std::chrono::duration_cast<std::chrono::milliseconds>(wall).count(),
          std::chrono::steady_clock::now()};
}

// Every mode other than Browse gets the one fixed hint regardless of focus; the returned views
// refer to string literals, so they outlive the call.
std::string_view status_hint(AppMode mode, Focus focus) {
  if (mode != AppMode::Browse)
    return "x Check | n New | e Edit | d Delete | c Copy | ←→ Switch | q Quit";
  switch (focus) {
    case Focus::QuickAdd: return "Enter Add | Esc Blur | Tab Focus | q Quit";
    case Focus::Tabs: return "←→ Switch | Enter List | Tab Focus | / Quick Add | q Quit";
    case Focus::List:
      return "↑↓ Navigate | → Preview | i Write | x Check | n New | e Edit | d Delete | c Copy | "
             "Tab Focus | / Quick "
             "Add | q Quit";
    case Focus::Preview: return "j/k Scroll | ← Close | Tab Focus | q Quit";
  }
  // Reached only for a Focus value outside the listed enumerators, giving an empty hint.
  return {};
}

// Recounts only when nothing is cached yet or the list generation or local day changed. Otherwise
// the previous counts are returned as they were. The reference points into `stats_` and reflects
// whatever the latest call computed.
const Screen::Stats& Screen::stats(const App& app, std::int64_t today) {
  const std::uint64_t generation = app.list.generation();
  if (stats_.valid && stats_.generation == generation && stats_.today == today) return stats_;
  stats_ = {.generation = generation, .today = today, .valid = true};
  for (const app::ItemFacts& item : app.list.facts()) {
    // `per_type` is indexed by the enum value; an item with no type is counted as Other.
    ++stats_.per_type[static_cast<std::size_t>(item.type.value_or(BoardDataType::Other))];
    count_item(stats_.dashboard, item, today);
  }
  stats_.dashboard.words = static_cast<std::uint32_t>(app.list.summary_words());
  return stats_;
}

// Returns the plain accent unless the selected row is the one that changed last. While the flash
// runs, its colour comes from the time since the change on the monotonic clock, and a redraw is
// scheduled for the next flash step.
TermColor Screen::selected_accent(App& app, const std::vector<const BoardListRow*>& rows,
                                  std::size_t selected,
                                  std::chrono::steady_clock::time_point monotonic) {
  // The bounds check matters because `selected` defaults to 0 even when the tab has no rows.
  if (!app.recent_change || selected >= rows.size() ||
      rows[selected]->id != app.recent_change->id) {
    return palette::accent;
  }
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(monotonic - app.recent_change->at)
          .count();
  const auto accent = flash_accent(elapsed, app.recent_change->done);
  if (!accent) {
    // Clearing the change here ends the flash for good, so later frames take the early return
    // above.
    app.recent_change.reset();
    return palette::accent;
  }
  moves_every(flash_step_ms, elapsed, monotonic);
  return *accent;
}

// The whole map is dropped when the generation or day changes. Within one generation and day, each
// id's labels are built on first sight with that frame's `now` and reused afterwards. The returned
// reference stays valid across later insertions, since an unordered_map keeps its element
// references when it rehashes.
const RowLabels& Screen::labels(const App& app, const BoardListRow& item, std::int64_t today,
                                std::int64_t now) {
  if (labels_.generation != app.list.generation() || labels_.today != today) {
    labels_ = {.generation = app.list.generation(), .today = today, .by_id = {}};
  }
  auto found = labels_.by_id.find(item.id);
  if (found == labels_.by_id.end())
    found = labels_.by_id.emplace(item.id, row_labels(item, now)).first;
  return found->second;
}

gant::tui::StyledText& Screen::rendered_preview(const std::string& markdown) {
  // The full text is compared each frame; rendering happens only when the text differs from the
  // cached source.
  if (!preview_.valid || preview_.source != markdown) {
    preview_ = {
        .valid = true, .source = markdown, .text = gant::tui::md_view::render_markdown(markdown)};
  }
  return preview_.text;
}

// Requires `step_ms` > 0 (it is a modulo divisor) and a non-negative `elapsed_ms`, which is why
// `draw_browse` clamps the wall clock.
void Screen::moves_every(std::int64_t step_ms, std::int64_t elapsed_ms,
                         std::chrono::steady_clock::time_point now) {
  // Time left until `elapsed_ms` reaches the next multiple of the step: step 500 and elapsed 1200
  // leave 1200 % 500 = 200, so the next step is 300 ms after `now`. An exact multiple schedules a
  // full step ahead.
  const auto next_step = now + std::chrono::milliseconds(step_ms - elapsed_ms % step_ms);
  // Keeps the earliest due time across all animations drawn in this frame.
  redraw_due_ = std::min(redraw_due_, next_step);
}

void Screen::draw(Buffer& buf, App& app, const FrameTime& time) {
  // Must be reset before any drawing, since every `moves_every` call during the frame can only
  // move it earlier.
  redraw_due_ = time.monotonic + redraw_at_least_every;
  // ContentOnly mode skips the browse elements entirely; popups are drawn last in every mode so
  // they cover whatever lies beneath.
  if (app.mode != AppMode::ContentOnly) draw_browse(buf, app, time);
  draw_popups(buf, app);
}

void Screen::draw_browse(Buffer& buf, App& app, const FrameTime& time) {
  // The animations show a frozen frame for a wall clock before the epoch.
  const std::int64_t wall_ms = std::max<std::int64_t>(time.wall_ms, 0);
  // The App's clock is in seconds (it is divided by `seconds_per_day`), separate from the frame's
  // millisecond clocks.
  const std::int64_t now = app.clock();
  const std::int64_t today = local_days(now).value_or(now / seconds_per_day);
  const FrameLayout layout = frame_layout(buf.area());
  // Counted once per frame and shared by the tab titles and the dashboard.
  const Stats& counts = stats(app, today);

  draw_header(buf, layout.header, app.quick_add_editor, quick_add_focused(app));

  std::array<TabTitle, app::tab_count> titles;
  for (std::size_t tab = 0; tab < titles.size(); ++tab) {
    // Each tab's count is the number of items of that tab's type.
    titles[tab] = {app::tabs[tab].icon, app::tabs[tab].label,
                   counts.per_type[static_cast<std::size_t>(app::tabs[tab].type)]};
  }
  draw_tab_bar(buf, layout.tabs, titles, shown_tab(app), app.focus == Focus::Tabs);

  draw_main(buf, layout.main, app, time, wall_ms, now, today);

  // The dashboard exists only in the tall layout. It is passed the raw wall clock, while its three
  // animation steps are scheduled from the clamped one.
  if (layout.dashboard) {
    draw_dashboard(buf, *layout.dashboard, counts.dashboard, app.panel_bg, weekday_of_days(today),
                   time.wall_ms);
    for (const std::int64_t step : {shimmer_step_ms, glyph_step_ms, message_step_ms})
      moves_every(step, wall_ms, time.monotonic);
  }

  const ImSummary im{.status = app.im_status,
                     .user = app.im_user,
                     .unread = app.unread_count,
                     .last_message = app.last_message,
                     .board_backlog = app.board_backlog};
  draw_status_bar(buf, layout.status, im, status_hint(app.mode, app.focus));
  // The message goes into the bottom margin row only while one is set.
  if (app.status_message) draw_status_message(buf, layout.message, *app.status_message);
}

void Screen::draw_main(Buffer& buf, const Rect& area, App& app, const FrameTime& time,
                       std::int64_t wall_ms, std::int64_t now, std::int64_t today) {
  const MainLayout main = main_layout(area, app.show_preview);
  // The rows point into the App's item list; this frame keeps no copy of them.
  const std::vector<const BoardListRow*>& rows = app::filtered_items(app);
  // The modulo keeps the table lookup inside the tab table for any `current_tab` value.
  const bool todo_tab = app::tabs[app.current_tab % app::tab_count].type == BoardDataType::Todo;
  if (todo_tab && rows.empty()) {
    draw_todo_empty_state(buf, main.list, app.panel_bg, time.wall_ms);
    moves_every(spinner_step_ms, wall_ms, time.monotonic);
    return;
  }

  const bool active = list_active(app);
  // With no selection, row 0 is treated as selected.
  const std::size_t selected = app.list_state.selected.value_or(0);
  ListRowContext context{.selected = selected,
                         .list_active = active,
                         .circle_unchecked = app.circle_unchecked,
                         .show_status = todo_tab,
                         .today_start = local_date(now)};
  // Only an active list asks for the accent, so a flash neither advances nor ends while the list
  // is inactive.
  if (active) context.accent = selected_accent(app, rows, selected, time.monotonic);
  // Called by `draw_item_list` for each row position it draws. A row without a summary gets an
  // empty text, and its labels come from the per-id cache.
  const auto build_row = [&](std::size_t position) {
    const BoardListRow& item = *rows[position];
    const auto summary = app.list.summaries().find(item.id);
    return build_list_row(item, position, context,
                          summary != app.list.summaries().end() ? summary->second.text : "",
                          labels(app, item, today, now));
  };
  draw_item_list(buf, main.list,
                 {.row_count = rows.size(),
                  .focused = app.focus == Focus::List,
                  .panel_bg = app.panel_bg,
                  .show_status = todo_tab},
                 build_row, app.list_state);

  // `main_layout` sets the gap and the preview together, so `*main.gap` below is present whenever
  // the preview is.
  if (!main.preview) return;
  gant::tui::Block{.style = {.bg = palette::reset}}.render(*main.gap, buf);
  const PreviewPanel panel{.state = preview_state(app, now),
                           .focused = app.focus == Focus::Preview,
                           .panel_bg = app.panel_bg,
                           .scroll = app.preview_scroll,
                           .now_ms = time.wall_ms};
  // Only the AllClear picture is animated (its wave), so only it schedules redraws.
  if (panel.state == PreviewState::AllClear) moves_every(wave_step_ms, wall_ms, time.monotonic);
  // The empty text is handed over for the NoSelection and AllClear states, where no markdown is
  // rendered.
  gant::tui::StyledText none;
  draw_preview(buf, *main.preview, panel,
               panel.state == PreviewState::Markdown ? rendered_preview(*app.preview) : none);
}

}  // namespace vesk::tui::ui
